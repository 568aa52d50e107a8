#pragma once
// Test support for campaigns: a game folder of its own (the working folder for the test) with a
// user data folder beside it, raw archive writing and reading, and the stored header's text.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "tests/core/TempFolder.h"

namespace q5::test {

using ArchiveEntries = std::vector<std::pair<std::wstring, std::string>>;

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of a simple archive holding the entries in the given order.
inline std::string ArchiveBytes(const ArchiveEntries& entries) {
  std::string directory;
  std::string data;
  auto u32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  for (const auto& [name, bytes] : entries) {
    for (wchar_t c : name) {
      directory.push_back(static_cast<char>(c & 0xFF));
      directory.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    directory.append(2, '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packedSize, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                        reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1),
              Z_OK);
    packed.resize(packedSize);
    u32(directory, static_cast<std::uint32_t>(data.size()));
    u32(directory, static_cast<std::uint32_t>(bytes.size()));
    u32(directory, static_cast<std::uint32_t>(packed.size()));
    data += packed;
  }
  std::string file;
  u32(file, wz::misc::CSimpleArchiveFSReader::kMagic);
  u32(file, static_cast<std::uint32_t>(directory.size()));
  u32(file, static_cast<std::uint32_t>(entries.size()));
  return file + directory + data;
}

// Every entry of the archive file, inflated, by name.
inline std::map<std::wstring, std::string> ReadArchive(const std::string& path) {
  std::map<std::wstring, std::string> entries;
  wz::misc::CSimpleArchiveFSReader reader;
  if (!reader.Open(wz::misc::AnsiToWide(path))) return entries;
  for (unsigned i = 0; i < reader.GetCount(); ++i) {
    char* bytes = nullptr;
    unsigned size = 0;
    if (reader.ReadEntry(i, bytes, size)) entries[reader.GetName(i)] = std::string(bytes, size);
    delete[] bytes;
  }
  return entries;
}

// The entry names in the order the archive's directory lists them.
inline std::vector<std::wstring> DirectoryOrder(const std::string& path) {
  std::vector<std::wstring> names;
  wz::misc::CSimpleArchiveFSReader reader;
  if (!reader.Open(wz::misc::AnsiToWide(path))) return names;
  for (unsigned i = 0; i < reader.GetCount(); ++i) names.push_back(reader.GetName(i));
  return names;
}

// A level document told apart by its script.
inline std::string LevelDocument(const std::string& script) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<level script=\"" + script + "\"/>\n";
}

// The working folder is a game folder of the test's own; the user's data folder lies beside it.
class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    std::filesystem::create_directories("properties/campaigns");
  }
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};

 private:
  std::string m_OldFolder;
};

}  // namespace q5::test
