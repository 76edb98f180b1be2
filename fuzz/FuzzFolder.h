#pragma once
// A private temporary folder for harnesses that feed bytes through files: made once per process
// under $TMPDIR, removed at exit.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace quelbo::fuzz {

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path dir = [] {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quelbo-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// The folder as a data root ("…/").
inline std::string Root() { return Folder().string() + "/"; }

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::filesystem::create_directories(path.parent_path());
    f = std::fopen(path.c_str(), "wb");
  }
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    perror(path.c_str());
    abort();
  }
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A weekly calendar of 300 Fridays from 2002-07-05 on, so that bar and result harnesses have one.
inline std::string WeeklyCalendarText() {
  std::string text;
  int y = 2, m = 7, d = 5;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < 300; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d\r\n", y, m, d);
    text += buf;
    d += 7;
    const int len = days[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
    if (d > len) {
      d -= len;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return text;
}

// "date.wek" of WeeklyCalendarText in the folder, written by the first call.
inline void WriteWeeklyCalendarOnce() {
  static const bool written = [] {
    WriteFile(Folder() / "date.wek", WeeklyCalendarText());
    return true;
  }();
  (void)written;
}

}  // namespace quelbo::fuzz
