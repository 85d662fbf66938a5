// Where the tests find the source tree and their data. The folders are known
// to one source file of the support library only, not compiled into every test
// object, so that a test compiled in one clone of the repository is reused from
// the compiler cache by another clone in another folder.
#pragma once

namespace kavrel::test {

[[nodiscard]] const char* source_dir() noexcept;
[[nodiscard]] const char* test_data_dir() noexcept;
// The folder named by KAVREL_TEST_PICTURES, where tests leave the pictures
// a developer looks at (icon and glyph sheets); nullptr when unset, and
// those pictures are then not written.
[[nodiscard]] const char* pictures_dir() noexcept;

}  // namespace kavrel::test

#define KAVREL_SOURCE_DIR (::kavrel::test::source_dir())
#define KAVREL_TEST_DATA_DIR (::kavrel::test::test_data_dir())
