// The settings that the SET instruction changes and that do not belong to another
// subsystem's state: the display and input formats with the separator characters
// (FormatSettings, stored in the database's settings block), and the switches that
// other subsystems read (Settings). Both live in the value store (e.values.fmt,
// e.values.settings); the defaults are those of a new database and of start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

// The component order of date or time input: letters 'M','D','Y' (dates) or
// 'H','M','S' (times) in the order they are read; fewer than three when the SET text
// named fewer.
struct Sequence {
  std::array<char, 3> order{};
  uint8_t count = 0;
  bool four_digit_year = false;  // dates: the sequence was given with YYYY

  // The place (1..count) of a component, 0 when absent.
  int place_of(char component) const;
};

// Thousands separator and decimal character of a currency punctuation convention.
enum Punctuation : uint8_t { kPunctA = 1, kPunctB = 2, kPunctC = 3 };
char thousands_char(uint8_t punctuation);  // A ".", B ",", C blank
char decimal_char(uint8_t punctuation);    // A ",", B ".", C ","

constexpr size_t kDatePictureMax = 30;
constexpr size_t kTimePictureMax = 20;
constexpr size_t kSequenceTextMax = 40;
constexpr size_t kCurrencySymbolMax = 4;
constexpr int kCurrencyPlacesMax = 23;

// Display and input formats and the separator characters (all stored in the database
// except SINGLE and MANY). A character setting of 0 means "no character". The null
// text, null_as_zero, the currency decimals and the tolerance stay where the value
// store has always kept them.
struct FormatSettings {
  std::string date_picture = "MM/DD/YY";
  Sequence date_seq{{'M', 'D', 'Y'}, 3, false};
  std::string time_picture = "HH:MM:SS";
  Sequence time_seq{{'H', 'M', 'S'}, 3, false};
  std::string currency_symbol = "$";
  bool currency_suffix = false;
  uint8_t punctuation = kPunctB;

  uint8_t blank = ' ';
  uint8_t delimit = ',';
  uint8_t plus = '+';
  uint8_t quotes = '"';
  uint8_t semi = ';';
  uint8_t single = '?';   // not stored
  uint8_t many = '*';     // not stored

  bool case_sensitive = false;  // SET CASE
  bool autoskip = false;
  bool reverse = true;
  // The settings block's word at offset 16: kept and written back, used by nothing.
  uint16_t kept_word = '$';
};

// A password held in memory: never printed, wiped when replaced or destroyed.
class Secret {
 public:
  Secret() = default;
  Secret(const Secret& o) : text_(o.text_), given_(o.given_) {}
  Secret& operator=(const Secret& o);
  // Moving copies and wipes the source, so no stray copy of the text stays behind.
  Secret(Secret&& o);
  Secret& operator=(Secret&& o);
  ~Secret() { wipe(); }

  void set(std::string_view text);
  void clear();
  bool given() const { return given_; }
  std::string_view view() const { return text_; }

 private:
  void wipe();
  std::string text_;
  bool given_ = false;
};

// Switches and values that other subsystems read; not stored in the database.
struct Settings {
  bool catalog_flush = true;     // command end saves the catalog after a changing command
  bool load_echo = false;        // data loading echoes the lines it reads
  bool multi_user = false;       // takes effect when the next database is opened
  bool rules_check = true;       // validation rules are tested
  bool temp_beside_db = true;    // temporary files go beside the database
  bool row_headings = true;      // the row display writes headings on every page
  bool unused_switch = false;    // held, read by nothing
  Secret user;                   // the current USER (clear, at most 8 characters); none: NONE
  bool conflict_report = false;  // data entry reports any change by another user
  int lock_wait_steps = 8;       // half-second steps: twice the SET value

  // Stored settings changed since the database was opened (kStored* bits).
  uint32_t changed = 0;
};

// Bits of Settings::changed, one per field group of the settings block.
enum StoredSetting : uint32_t {
  kStoredCase = 1u << 0,
  kStoredBell = 1u << 1,
  kStoredAutoskip = 1u << 2,
  kStoredReverse = 1u << 3,
  kStoredTolerance = 1u << 4,
  kStoredBlank = 1u << 5,
  kStoredDelimit = 1u << 6,
  kStoredKeptWord = 1u << 7,
  kStoredSemi = 1u << 8,
  kStoredQuotes = 1u << 9,
  kStoredPlus = 1u << 10,
  kStoredNull = 1u << 11,
  kStoredDateFormat = 1u << 12,
  kStoredDateSequence = 1u << 13,
  kStoredTimeFormat = 1u << 14,
  kStoredTimeSequence = 1u << 15,
  kStoredCurrency = 1u << 16,
  kStoredNullAsZero = 1u << 17,
  kStoredAll = (1u << 18) - 1,
};

// ---- changing the format settings (SET DATE, TIME, CURRENCY) --------------------------
// A picture loses enclosing QUOTES characters, then is cut to its maximum length.
void set_date_picture(Engine& e, std::string_view text);
void set_time_picture(Engine& e, std::string_view text);
// Sequences from text: upper-cased letters in order of first appearance (M, D, Y for
// dates, with YYYY marking the year as four-digit; H, M, S for times); others ignored.
Sequence parse_date_sequence(std::string_view text);
Sequence parse_time_sequence(std::string_view text);
// SET CURRENCY: symbol (at most 4 characters), decimals (outside 0..23 become 0),
// convention letter (A, B or C, anything else counts as B). False, nothing changed,
// when the convention's decimal character equals the DELIMIT character.
bool set_currency(Engine& e, std::string_view symbol, bool suffix, int decimals, char convention);

// ---- the settings block of a database (120 bytes) ----------------------------------
constexpr size_t kSettingsBlockSize = 120;
// The block of a new database: every stored setting at its default.
void settings_default_block(uint8_t* block);
// Writes the live stored settings into the block: every field when `all` (a database
// being created), else only those changed since the block was loaded; the rest of the
// block keeps what it holds.
void settings_store(const Engine& e, uint8_t* block, bool all);
// Makes the block's settings live (a database was opened) and forgets earlier changes.
// Fields that are out of range in the block take their default instead.
void settings_load(Engine& e, const uint8_t* block);

}  // namespace zent
