// The numbers of the messages the engine raises, named once. Each named message has its
// text in messages/zent.msgs (tests/messages/numbers_test.cpp checks both agree).
#pragma once

// X(name, number): a message raised as the pending error, a warning or a note.
#define ZENT_MESSAGES(X)              \
  X(kMsgCannotOpenDatabase, 7)        \
  X(kMsgDataLineTooLong, 14)          \
  X(kMsgDatabaseNameRequired, 8)      \
  X(kMsgCannotBeDone, 9)              \
  X(kMsgNoteColumnKey, 10)            \
  X(kMsgComputedNote, 19)             \
  X(kMsgNoSuchVariable, 20)           \
  X(kMsgViewNotTable, 24)             \
  X(kMsgCannotCreateFile, 31)         \
  X(kMsgInvalidName, 32)              \
  X(kMsgReadOnly, 41)                 \
  X(kMsgFormNotForEnter, 47)          \
  X(kMsgNoViews, 43)                  \
  X(kMsgViewSeveralTables, 334)       \
  X(kMsgComputedNotChangeable, 68)    \
  X(kMsgTooManyTables, 48)            \
  X(kMsgRowTooLong, 49)               \
  X(kMsgRowOver4096, 540)             \
  X(kMsgTooManyColumns, 50)           \
  X(kMsgNotLoadable, 60)              \
  X(kMsgNameInUse, 55)                \
  X(kMsgTextExpression, 61)           \
  X(kMsgNoteCountOnly, 84)            \
  X(kMsgNotForThisType, 150)          \
  X(kMsgColumnNotInTable, -18)        \
  X(kMsgReservedName, 57)             \
  X(kMsgSetLockFailed, 337)           \
  X(kMsgNotWhileShared, 342)          \
  X(kMsgLockGivenUp, 380)             \
  X(kMsgNoForms, 400)                 \
  X(kMsgFormDoesNotFit, 440)          \
  X(kMsgFormNamesNoTable, 444)        \
  X(kMsgNoSuchForm, 498)              \
  X(kMsgFormEndsEarly, 555)           \
  X(kMsgFormNotForEdit, 556)          \
  X(kMsgFieldMisfit, 669)             \
  X(kMsgFieldTwoPages, 672)           \
  X(kMsgRegionTwoPages, 673)          \
  X(kMsgErrorVariableType, 85)        \
  X(kMsgRuleAnotherTable, 91)         \
  X(kMsgNoDatabase, 93)               \
  X(kMsgNoSuchColumn, 94)             \
  X(kMsgTooFewValues, 118)            \
  X(kMsgBadLoadValue, 122)            \
  X(kMsgRuleOtherType, 95)            \
  X(kMsgRuleBadValue, 96)             \
  X(kMsgRuleNoOtherColumn, 98)        \
  X(kMsgRuleTooManyConditions, 99)    \
  X(kMsgNoOwnerRights, 186)           \
  X(kMsgColumnExists, 193)            \
  X(kMsgBadLength, 196)               \
  X(kMsgLengthNotAllowed, 197)        \
  X(kMsgPasswordTooLong, 198)         \
  X(kMsgPageWidth, 207)               \
  X(kMsgNoReports, 651)               \
  X(kMsgDelimitIsDecimal, 398)        \
  X(kMsgAnswerUnreadable, 480)        \
  X(kMsgUnknownColour, 485)           \
  X(kMsgSameColours, 486)             \
  X(kMsgBadRowPointer, 493)           \
  X(kMsgRowOffScreen, 561)            \
  X(kMsgColumnOffScreen, 562)         \
  X(kMsgTolerance, 732)               \
  X(kMsgPageLines, 747)               \
  X(kMsgOutputFileFailed, 2004)       \
  X(kMsgNoSuchTable, 2038)            \
  X(kMsgCountNotInteger, 2044)        \
  X(kMsgCannotRun, 2045)              \
  X(kMsgNoWorkSpace, 2047)            \
  X(kMsgNoLongerComputed, 2131)       \
  X(kMsgBadReportLine, 446)           \
  X(kMsgNoSuchReport, 138)            \
  X(kMsgExpressionNotCompiled, 2195)  \
  X(kMsgCloseFailed, 2050)            \
  X(kMsgBadColumnName, 2056)          \
  X(kMsgTempWriteFailed, 2058)        \
  X(kMsgTooManySortColumns, 2061)     \
  X(kMsgCannotChangeDirectory, 2065)  \
  X(kMsgInvalidDrive, 2073)           \
  X(kMsgCannotOpenFile, 2077)         \
  X(kMsgCannotCreateNamedFile, 2086)  \
  X(kMsgCannotCopy, 2088)             \
  X(kMsgCannotStore, 2158)            \
  X(kMsgNullName, 2177)               \
  X(kMsgCannotConvert, 2178)          \
  X(kMsgWrongType, 2179)              \
  X(kMsgExpressionTooLong, 2180)      \
  X(kMsgCannotDeleteFile, 2262)       \
  X(kMsgCannotRenameFile, 2263)       \
  X(kMsgTooManyNames, -14)           \
  X(kMsgTableUsedByView, 81)          \
  X(kMsgColumnUsedByView, 137)        \
  X(kMsgRemoveViewAsTable, 147)       \
  X(kMsgNoTables, 274)                \
  X(kMsgRenameViewColumn, 79)         \
  X(kMsgRenameComputedShared, 271)    \
  X(kMsgRenameConflict, 308)          \
  X(kMsgRemoveComputedUse, 450)       \
  X(kMsgRedefineComputedUse, 451)     \
  X(kMsgNewDatabaseExists, 500)       \
  X(kMsgCannotConvertType, 543)       \
  X(kMsgOnlyColumn, 546)              \
  X(kMsgSharedNameConflict, 639)      \
  X(kMsgTableNotView, -20)            \
  X(kMsgViewConditionUnusable, -16)   \
  X(kMsgFormNotFromFile, -60)

// X(name, n): fatal error n, shown as message 30000 + n (fatal_error takes n).
#define ZENT_FATAL_ERRORS(X)      \
  X(kFatalInvalidInstruction, 0)  \
  X(kFatalInvalidType, 1)         \
  X(kFatalNoTempRoom, 2)          \
  X(kFatalNestedTooDeeply, 3)     \
  X(kFatalNoSuchBlock, 4)         \
  X(kFatalNoSuchBuiltin, 5)       \
  X(kFatalNotAvailable, 7)        \
  X(kFatalNoVariableRoom, 8)      \
  X(kFatalWorkAreaTooSmall, 50)   \
  X(kFatalCannotRead, 52)         \
  X(kFatalDamagedKeys, 53)        \
  X(kFatalBadRowLength, 55)       \
  X(kFatalCannotWrite, 56)        \
  X(kFatalDamagedFiles, 57)       \
  X(kFatalNoMemory, 58)

// X(name, number): numbers whose text the code that raises them shows itself (warnings
// with their own wording, a command's error text); they have no text in the message file.
#define ZENT_TEXTLESS_NUMBERS(X)  \
  X(kMsgEndOfData, 406)           \
  X(kErrorTextShown, 501)         \
  X(kMsgSelectionFailed, 2059)

namespace zent {

// Turns each list entry into a typed constant, for example X(kMsgReadOnly, 41) into `inline
// constexpr int kMsgReadOnly = 41;`. Being inline, the constants can be defined in a header that
// many source files include. A name used twice, even in different lists, fails to compile, but two
// names with the same number do not, so a new number has to be checked against the lists by hand.
#define ZENT_MESSAGE_NUMBER(name, number) inline constexpr int name = number;
// All three lists become plain int constants, so the compiler cannot tell them apart. The fatal
// ones hold the small n: fatal_error adds kFatalMessageBase itself, so kFatalNoTempRoom is passed
// as 2 and shown as 30002. Passing an ordinary message number there would name a different
// message. No number raised as a pending error may be 0, because show_warning reads 0 as nothing
// pending; a fatal n of 0 is fine, since it becomes 30000. Negative numbers are valid too.
ZENT_MESSAGES(ZENT_MESSAGE_NUMBER)
ZENT_FATAL_ERRORS(ZENT_MESSAGE_NUMBER)
ZENT_TEXTLESS_NUMBERS(ZENT_MESSAGE_NUMBER)
#undef ZENT_MESSAGE_NUMBER

// Where the fatal errors' messages begin.
inline constexpr int kFatalMessageBase = 30000;

}  // namespace zent
