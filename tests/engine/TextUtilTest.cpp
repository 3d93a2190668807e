// Escaping, tokens, rounding and locale-free numbers.
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <climits>
#include <random>

namespace {

// Builds a QString from a null-terminated UTF-16 literal, so the cases can hold backslashes,
// surrogate pairs and a lone surrogate exactly as written.
QString U(const char16_t* s) { return QString::fromUtf16(s); }

TEST(TextUtil, EscapeRoundTrips)
{
    // The values cover the empty string, lone and doubled backslashes, a value ending in a
    // backslash, CRLF, an astral character and an unpaired high surrogate; each must come back
    // unchanged.
    const QString values[] = {
        U(u""),         U(u"\\"),           U(u"\\,"),     U(u"a,b\\c"),       U(u"trailing\\"),
        U(u"\\\\,,\\"), U(u"line1\r\nline2"), U(u",,,"),   U(u"\U0001F600,\\x"), U(u"\xD83D"), // lone surrogate
    };
    for (const QString& v : values) {
        const QString escaped = EscapeListValue(v);
        EXPECT_EQ(UnescapeListValue(escaped), v) << v.toStdString();
        // An escaped value never holds a separator PopToken would cut at.
        QString rest = escaped;
        // Because every comma inside is escaped, PopToken returns the whole escaped string as one
        // token.
        EXPECT_EQ(PopToken(rest, u','), escaped);
        EXPECT_TRUE(rest.isEmpty());
    }
    // Each comma and each backslash gains one backslash in front, so "a,b\c" becomes "a\,b\\c".
    EXPECT_EQ(EscapeListValue(U(u"a,b\\c")), U(u"a\\,b\\\\c"));
    // The backslash is doubled and the comma escaped, so the two characters become three
    // backslashes and a comma.
    EXPECT_EQ(EscapeListValue(U(u"\\,")), U(u"\\\\\\,"));
}

TEST(TextUtil, EscapeRoundTripsRandomText)
{
    // The fixed seed makes the 500 strings the same on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const char16_t alphabet[] = u"\\,a\r\n";
    for (int n = 0; n < 500; ++n) {
        QString v;
        const int len = static_cast<int>(rng() % 12);
        for (int i = 0; i < len; ++i)
            v.append(QChar(alphabet[rng() % 5]));
        ASSERT_EQ(UnescapeListValue(EscapeListValue(v)), v) << v.toStdString();
    }
}

TEST(TextUtil, PopToken)
{
    // Each case gives the input, the token PopToken should return, and what should remain in the
    // input after the cut.
    struct Case {
        const char16_t* text;
        const char16_t* token;
        const char16_t* rest;
    } cases[] = {
        {u"a\\,b,c", u"a\\,b", u"c"},
        {u"a\\\\,b", u"a\\\\", u"b"},
        {u"a\\\\\\,b,c", u"a\\\\\\,b", u"c"},
        {u"abc", u"abc", u""},
        {u",x", u"", u"x"},
        {u"x,", u"x", u""},
        {u"", u"", u""},
        {u"trailing\\", u"trailing\\", u""},
    };
    // Two backslashes escape each other, so the comma after them separates. A third backslash
    // escapes the comma. A trailing backslash stays inside the token.
    for (const Case& c : cases) {
        QString text = U(c.text);
        EXPECT_EQ(PopToken(text, u','), U(c.token)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(text, U(c.rest));
    }
    // Several escaped values in a row come back one by one.
    const QString values[] = {U(u"a,b"), U(u"\\"), U(u""), U(u"\U0001F600")};
    QString text;
    for (const QString& v : values)
        text += EscapeListValue(v) + u',';
    for (const QString& v : values)
        EXPECT_EQ(UnescapeListValue(PopToken(text, u',')), v);
    EXPECT_TRUE(text.isEmpty());
}

TEST(TextUtil, Rounding)
{
    struct Case {
        // Down and up round toward negative and positive infinity. For example, -1 by 8 goes down
        // to -8. Ties round down: 12 by 8 gives 8 and -12 by 8 gives -16.
        int a, b, down, up, nearest;
    } cases[] = {
        {0, 8, 0, 0, 0},       {1, 8, 0, 8, 0},       {-1, 8, -8, 0, 0},     {-8, 8, -8, -8, -8},
        {-9, 8, -16, -8, -8},  {12, 8, 8, 16, 8},     {13, 8, 8, 16, 16},    {-12, 8, -16, -8, -16},
        {-1, 16, -16, 0, 0},   {17, 16, 16, 32, 16},  {24, 16, 16, 32, 16},  {16, 16, 16, 16, 16},
        {7, 1, 7, 7, 7},       {-7, 1, -7, -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " by " << c.b);
        EXPECT_EQ(RoundDownToMultiple(c.a, c.b), c.down);
        EXPECT_EQ(RoundUpToMultiple(c.a, c.b), c.up);
        EXPECT_EQ(RoundToNearestMultiple(c.a, c.b), c.nearest);
    }
    // No overflow at the ends of the range, and no division by zero.
    EXPECT_EQ(RoundUpToMultiple(INT_MAX, 16), INT_MAX);
    EXPECT_EQ(RoundDownToMultiple(INT_MIN + 1, 16), INT_MIN);
    EXPECT_EQ(RoundUpToMultiple(INT_MIN, 16), INT_MIN);
    // A zero or negative multiple leaves the value unchanged.
    EXPECT_EQ(RoundDownToMultiple(5, 0), 5);
    EXPECT_EQ(RoundToNearestMultiple(5, -4), 5);
}

TEST(TextUtil, ScalePointAndModulo)
{
    QPoint p;
    ScalePoint(&p, 7, -7, 2, 3);
    // For x, 7*2 is 14, and 14/3 is 4.67, which truncates to 4.
    EXPECT_EQ(p, QPoint(4, -4)); // products first, then truncation toward zero
    ScalePoint(&p, 100000, 50000, 100000, 1); // the product does not fit an int
    EXPECT_EQ(p, QPoint(INT_MAX, INT_MAX));
    ScalePoint(&p, 3000000, 1, 3000, 1000);
    // The product 3000000*3000 exceeds an int, but the result 9000000 fits, so the intermediate
    // value must be wider.
    EXPECT_EQ(p, QPoint(9000000, 3));
    ScalePoint(&p, 5, 5, 1, 0);
    EXPECT_EQ(p, QPoint(0, 0));

    EXPECT_EQ(FloatModulo(7, 2.5f), 2);
    // The result takes the sign of the dividend: -7 minus -2*2.5 leaves -2.
    EXPECT_EQ(FloatModulo(-7, 2.5f), -2);
    EXPECT_EQ(FloatModulo(7, 0.0f), 0);
}

TEST(TextUtil, NumbersIgnoreTheLocale)
{
    // The default locale is restored at the end, so later tests do not run under the German one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // other digits and separators
    EXPECT_EQ(IntToString(-1234567), QStringLiteral("-1234567"));
    int v = 0;
    EXPECT_TRUE(StringToInt(QStringLiteral("-1234567"), &v));
    EXPECT_EQ(v, -1234567);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IntToString(1000000), QStringLiteral("1000000"));
    // StringToInt is strict: it rejects group separators, leading blanks, values out of range and
    // a null string.
    EXPECT_FALSE(StringToInt(QStringLiteral("1.000"), &v));
    EXPECT_FALSE(StringToInt(QStringLiteral(" 12"), &v));
    EXPECT_FALSE(StringToInt(QStringLiteral("99999999999"), &v));
    EXPECT_FALSE(StringToInt(QString(), &v));
    QLocale::setDefault(saved);
}

TEST(TextUtil, LenientIntReader)
{
    struct Case {
        const char16_t* text;
        int value;
        // The digits field records whether any ASCII digit was read.
        bool digits;
    } cases[] = {
        {u"42", 42, true},           {u"  \t\n-17x", -17, true},   {u"+8,1", 8, true},
        {u"", 0, false},             {u"abc", 0, false},           {u"-", 0, false},
        {u" + 5", 0, false},         {u"--5", 0, false},           {u"007", 7, true},
        {u"2147483647", INT_MAX, true},  {u"2147483648", INT_MAX, true},
        {u"-2147483648", INT_MIN, true}, {u"-2147483649", INT_MIN, true},
        {u"99999999999999999999999999", INT_MAX, true},
        {u"-00000000000000000000000000001", -1, true},
        {u"\u0661\u0662", 0, false}, // other scripts' digits are not digits here
        {u"\u00A012", 0, false},      // nor is a no-break space a blank
        {u"1.000", 1, true},
    };
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected value, so the test can tell that the
        // call wrote it.
        bool digits = !c.digits;
        // The reader skips leading ASCII blanks, takes one sign, and stops at the first non-digit.
        // It saturates at INT_MAX or INT_MIN, and leading zeros never count toward overflow.
        EXPECT_EQ(StringToIntLenient(U(c.text), &digits), c.value) << U(c.text).toStdString();
        EXPECT_EQ(digits, c.digits) << U(c.text).toStdString();
    }
    EXPECT_EQ(StringToIntLenient(IntToString(INT_MIN)), INT_MIN);
}


// A list as "name:text" words, and back.
std::vector<NamedEntry> Entries(const char* words)
{
    std::vector<NamedEntry> entries;
    for (const QString& word : QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts))
        entries.emplace_back(word.section(u':', 0, 0), word.section(u':', 1));
    return entries;
}

std::string Words(const std::vector<NamedEntry>& entries)
{
    QStringList words;
    for (const NamedEntry& entry : entries)
        words << entry.first + u':' + entry.second;
    // Joining the entries into one string lets a failed merge print as words.
    return words.join(u' ').toStdString();
}

TEST(TextUtil, MergeIntoMine)
{
    struct Case {
        const char* what;
        // Each case gives base, mine, theirs and the expected merge, which follows mine's order.
        // In the second case, A changed only in theirs becomes A:2, B removed in theirs is
        // dropped, and F changed on both sides keeps mine's F:4.
        const char *base, *mine, *theirs, *merged;
    } cases[] = {
        {"only mine changed", "A:1 B:1", "B:1 A:2 E:1", "A:1 B:1", "B:1 A:2 E:1"},
        {"each side's changes", "A:1 B:1 C:1 D:1 E:1 F:1", "C:3 A:1 B:1 D:1 F:4 G:1", "A:2 D:2 E:2 F:5 H:1", "C:3 A:2 D:2 F:4 H:1 G:1"},
        {"entries of one name", "T:1 T:2 U:1 U:1 V:1 W:1 W:1", "T:2 U:1 U:1 V:1 V:1 W:1 W:1", "T:1 T:3 U:1 V:1 W:1 W:2 C:1",
         "T:3 U:1 V:1 V:1 W:1 W:2 C:1"},
        {"their additions: first, after a moved entry, after a removed one", "A:1 B:1 C:1", "C:1 A:1",
         "X:1 A:1 B:1 Y:1 C:1 Z:1", "X:1 C:1 Z:1 A:1 Y:1"},
        {"renamed alike, their addition after it", "A:1 B:1", "B:1 C:1", "C:1 N:1 B:1", "B:1 C:1 N:1"},
        {"added alike elsewhere once here, twice there", "A:1", "A:1 N:1", "N:1 A:1 N:1", "A:1 N:1 N:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words(MergeIntoMine(Entries(c.base), Entries(c.mine), Entries(c.theirs))), c.merged) << c.what;
}

} // namespace
