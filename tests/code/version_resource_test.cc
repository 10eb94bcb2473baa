// quiz.exe presents itself: its version resource, read back the way
// Explorer's Properties read it, names the program and the project's version.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// quiz.exe, where the build puts it from this test's own folder.
std::wstring program_path() {
  wchar_t path[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, size);
  // Keeps the last separator, so the relative path can be appended as it is: "C:\out\tests\t.exe"
  // becomes "C:\out\tests\".
  directory.erase(directory.find_last_of(L"\\/") + 1);
  return directory + QUIZ_PROGRAM_FROM_TESTS;
}

// Gives an empty vector both when the size query finds nothing and when the read fails, so the
// caller has one check to make before it looks up values.
std::vector<char> version_information() {
  const std::wstring path = program_path();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  std::vector<char> information(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, information.data())) {
    information.clear();
  }
  return information;
}

// Looks in a single language and code page table; a string stored under another one comes back as
// "", just like a missing one.
std::string text_value(const std::vector<char>& information, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(information.data(), key.c_str(), &value, &length) || length == 0) return "";
  // The length counts the terminating null, so "quiz" has length 5 and 4 characters are taken. The
  // test for zero above keeps the subtraction from wrapping around.
  const std::wstring wide(static_cast<const wchar_t*>(value), length - 1);
  // Narrows character by character, which keeps the text intact only while it is ASCII.
  return std::string(wide.begin(), wide.end());
}

// The project's version as the resource's four numbers: its own parts, then
// zeros.
std::vector<unsigned> version_numbers(const std::string& version) {
  std::vector<unsigned> numbers;
  std::size_t at = 0;
  // For "1.2", the first pass takes "1" and moves to 2; the second finds no dot, takes "2" and
  // moves to 4, past the size of 3. An empty part makes stoul throw.
  while (at <= version.size()) {
    const std::size_t dot = std::min(version.find('.', at), version.size());
    numbers.push_back(static_cast<unsigned>(std::stoul(version.substr(at, dot - at))));
    at = dot + 1;
  }
  // Pads {1, 2} to {1, 2, 0, 0}; parts after the fourth would be dropped.
  numbers.resize(4, 0);
  return numbers;
}

TEST(VersionResource, NamesTheProgramAndTheProjectsVersion) {
  const std::vector<char> information = version_information();
  ASSERT_FALSE(information.empty()) << "no version resource";
  EXPECT_EQ(text_value(information, L"FileVersion"), QUIZ_VERSION);
  EXPECT_EQ(text_value(information, L"ProductVersion"), QUIZ_VERSION);
  EXPECT_EQ(text_value(information, L"OriginalFilename"), "quiz.exe");
  EXPECT_EQ(text_value(information, L"InternalName"), "quiz");
  EXPECT_EQ(text_value(information, L"ProductName"), "quiz");
  EXPECT_EQ(text_value(information, L"FileDescription"), QUIZ_DESCRIPTION);
  EXPECT_NE(text_value(information, L"LegalCopyright").find("MIT"), std::string::npos);

  // Will point into the buffer of `information`, which must therefore outlive it; nothing is freed
  // separately.
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\", &fixed, &length));
  const auto* resource = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // Each 32-bit field packs two parts, the earlier one in its high word: 1.2 is stored as
  // 0x00010002 and then 0.
  const std::vector<unsigned> file_version = {
      HIWORD(resource->dwFileVersionMS), LOWORD(resource->dwFileVersionMS),
      HIWORD(resource->dwFileVersionLS), LOWORD(resource->dwFileVersionLS)};
  const std::vector<unsigned> product_version = {
      HIWORD(resource->dwProductVersionMS), LOWORD(resource->dwProductVersionMS),
      HIWORD(resource->dwProductVersionLS), LOWORD(resource->dwProductVersionLS)};
  EXPECT_EQ(file_version, version_numbers(QUIZ_VERSION));
  EXPECT_EQ(product_version, version_numbers(QUIZ_VERSION));
}

}  // namespace
