// BUILD KEY's key end: the header on the file covers every key block once the build ends,
// interrupted or not.
#include "console/keys.h"
#include "storage/db_files.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class BuildKeyEnd : public StorageTest {
 protected:
  uint32_t key_end_on_file() {
    uint8_t b[4];
    db_read(e(), DbFile::Catalog, kHdrKeyEnd, b, 4);
    return rd32(b);
  }
  void expect_end_covers_the_file() {
    EXPECT_EQ(key_end_on_file(), uint32_t(key_end(e().storage)));
    EXPECT_EQ(db_file_size(e(), DbFile::Keys), uint32_t(key_end(e().storage)));
  }
};

TEST_F(BuildKeyEnd, TheHeaderHoldsTheKeyEndOfEveryBlockTaken) {
  const int t = make_db_with(e(), {integer_col("N")});
  for (int i = 0; i < 3000; ++i) append_texts(e(), t, {std::to_string((i * 7919) % 1000)});
  int n = -1;
  ASSERT_EQ(find_column(e(), "N", t, &n), 1);
  const int32_t before = key_end(e().storage);
  ASSERT_EQ(build_key(e(), t, n), 1);
  EXPECT_GT(key_end(e().storage), before + 50 * 512);  // splits and duplicate blocks
  expect_end_covers_the_file();
  EngineKeyDevice dev(e(), -1);
  EXPECT_TRUE(check_key(dev, cd_data_type(column_def(e().storage, n)), cd_key(column_def(e().storage, n)))
                  .damage.empty());

  // Interrupted at the first poll: the blocks taken so far are inside the key end too.
  std::string error;
  ASSERT_TRUE(parse_key_script("[Ahead]x[ESC]", e().console.script.keys, error)) << error;
  const int32_t root = cd_key(column_def(e().storage, n));
  const int32_t end_built = key_end(e().storage);
  EXPECT_EQ(build_key(e(), t, n), 0);
  EXPECT_EQ(cd_key(column_def(e().storage, n)), root);
  EXPECT_GT(key_end(e().storage), end_built);
  expect_end_covers_the_file();
}

}  // namespace
}  // namespace zent::storage_test
