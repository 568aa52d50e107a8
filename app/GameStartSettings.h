#pragma once
// What the program reads from "game.xml" of the game folder before anything logs: the process's
// log client is made at the first log line and names the project it logs for, the product.
//
// Main thread, at start-up.

#include <string>

namespace q5 {

struct GameStartSettings {
  // "log" of the group "settings": the standard streams go into files. True when the file or the
  // attribute is missing.
  bool redirectStreams = true;
  // "product" of the group "settings"; empty when missing.
  std::wstring product;
};

// Reads "game.xml" of the current folder without logging; defaults for a missing, oversized or
// unreadable file.
GameStartSettings ReadGameStartSettings();
// Reads them and names the log's project after the product (the log keeps its default name
// when there is none). Call before anything logs.
GameStartSettings ApplyGameStartSettings();

}  // namespace q5
