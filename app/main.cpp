// Entry point of the game. The program has no window yet; it starts what exists.
#include <cstdio>

int main(int, char**) {
  std::printf("q5: framework core only; no window yet\n");
  return 0;
}
