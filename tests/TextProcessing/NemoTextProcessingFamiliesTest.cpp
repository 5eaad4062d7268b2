// The rule families of the normalisation chain, one table each, with the examples and edge cases
// the rules were written for.

#include "TextCases.h"

#include "TextProcessing/NemoTextProcessing.h"

using N = NemoTextProcessing;

TEST(NemoMoneyYearsDates, DollarsAndCentsBeforeAPriceUnit)
{
    expectCases(&N::convertDollarsAndCents, {
        {"it costs five ninety nine per month", "it costs 5.99 per month"},
        {"twelve oh five each", "12.05 each"},
        {"two forty nine euros", "2.49 euros"},
        {"nine oh nine per night", "9.09 per night"},
        {"five ninety nine", "five ninety nine"},                                   // no price unit after it
        {"twelve hundred ninety nine per year", "twelve hundred ninety nine per year"}, // 1290 dollars is too many
        {"one nineteen a month", "1.19 a month"},
        {"three twenty apiece", "3.20 apiece"},
    });
}

TEST(NemoMoneyYearsDates, CenturyAndTwoThousandYears)
{
    expectCases(&N::convertCenturyYears, {
        {"nineteen oh five", "1905"},
        {"twenty twenty four", "2024"},
        {"nineteen-eighty-four", "1984"},
        {"twenty ten", "2010"},
        {"twenty twenty", "2020"},
        {"twenty twenty-four", "2024"},
        {"Nineteen Oh Five", "1905"},
        {"twenty one", "twenty one"},
        {"nineteen", "nineteen"},
    });
    expectCases(&N::convertTwoThousandYears, {
        {"two thousand", "2000"},
        {"two thousand and five", "2005"},
        {"two thousand nineteen", "2019"},
        {"two-thousand-twenty-four", "2024"},
    });
}

TEST(NemoMoneyYearsDates, OrdinalDatesAndDottedNumbers)
{
    expectCases(&N::convertOrdinalDates, {
        {"the twenty first of march", "the 21st of march"},
        {"The third of May", "The 3rd of May"},
        {"the first  of june", "the 1st of june"},
        {"the first of the month", "the first of the month"},
        {"the twenty-first of march", "the twenty-first of march"},
        {"the twenty  first of march", "the twenty  first of march"},
        {"the thirty first of december", "the 31st of december"},
    });
    expectCases(&N::convertDottedNumbers, {
        {"version two point one point three", "version 2.1.3"},
        {"10 point 4 point 1", "10.4.1"},
        {"ten point five point two", "10.5.2"},
        {"two point five", "two point five"},
        {"one point hundred point two", "one point hundred point two"},
    });
}

TEST(NemoDigits, TheLetterOIsANoughtOnlyInsideANumber)
{
    expectCases(&N::convertSpokenNoughts, {
        {"seven o five", "seven oh five"},
        {"eighteen point o five", "eighteen point oh five"},
        {"nine point five o.", "nine point five oh."},
        {"ten dot o dot O dot one", "ten dot oh dot oh dot one"},
        {"double o seven", "double oh seven"},
        // a letter, a word, or a nought said after a pause
        {"j o h n", "j o h n"},
        {"o say can you see", "o say can you see"},
        {"the score was five o", "the score was five o"},
        {"five, o five", "five, o five"},
        {"five o, five", "five o, five"},
    });
}

TEST(NemoDigits, PhoneNumbers)
{
    expectCases(&N::convertPhoneNumbers, {
        {"call five five five one two one two.", "call 555-1212."},
        {"one eight hundred five five five one two three four", "one eight hundred 555-1234"},
        {"1 800 555 1234", "+1 800-555-1234"},
        {"1234567", "123-4567"},
        {"one two three four five", "12345"},
        {"one, two, three, four", "one, two, three, four"},
        {"point one four one five nine two six", "point one four one five nine two six"},
        {"twenty one two three four", "twenty one two three four"},
        {"one two three", "one two three"},
        {"the code is one two", "the code is 12"},
        {"five double five one two one two", "555-1212"},
        {"five, five five one two one two", "555-1212"},
        {"four one five five five five one two three four", "415-555-1234"},
        {"line one\nfive five five one two one two", "line one\n555-1212"},
        {"a\tb", "a b"},
    });
}

TEST(NemoDigits, WrittenNumbersStayApartUnlessLaidOutAsAPhoneNumber)
{
    // Two numbers the writer already wrote are never one phone number just for being adjacent.
    expectCases(&N::convertPhoneNumbers, {
        {"In 2023, 250 people attended.", "In 2023, 250 people attended."},
        {"In 2023 250 people attended.", "In 2023 250 people attended."},
        {"scores 12 345", "scores 12 345"},
        {"call 555 1234", "call 555-1234"},
        {"call 800 555 1234 now", "call 800-555-1234 now"},
        {"In 2023 555 1234", "In 2023 555-1234"},
        {"call 555, 1234", "call 555, 1234"},
        {"call five five five 1234", "call 555-1234"},
    });
    EXPECT_EQ(N::normalize("In 2023, 250 people attended."), "In 2023, 250 people attended.");
    EXPECT_EQ(N::normalize("In 2023 250 people attended."), "In 2023 250 people attended.");
}

TEST(NemoDigits, DigitReaders)
{
    EXPECT_EQ(N::readDigitByDigit("five five five"), "555");
    EXPECT_EQ(N::readDigitByDigit("oh seven"), "07");
    EXPECT_EQ(N::readDigitByDigit("five ten"), std::nullopt);
    EXPECT_EQ(N::readDigitGroups("four twelve"), "412");
    EXPECT_EQ(N::readDigitGroups("forty two ten"), "4210");
    EXPECT_EQ(N::readDigitGroups("twenty one oh five"), "2105");
    EXPECT_EQ(N::readDigitGroups("nineteen oh five"), "1905");
    EXPECT_EQ(N::readDigitGroups("twenty zero"), "200");
    EXPECT_EQ(N::readDigitGroups("hundred"), std::nullopt);
    EXPECT_EQ(N::splitTrailingPunctuation("two.)"), std::make_pair(QString("two"), QString(".)")));
}

TEST(NemoDigits, LabelledNumbersCodesAndDoubles)
{
    expectCases(&N::convertLabelledNumbers, {
        {"room four twelve", "room 412"},
        {"room number four twelve", "room number 412"},
        {"room two hundred", "room 200"},
        {"room two thousand", "room two thousand"},
        {"extension is four five six", "extension is 456"},
        {"pin one two three four", "pin 1234"},
        {"flight number nine", "flight number 9"},
        {"Flight: nine", "Flight: nine"},
    });
    EXPECT_EQ(N::normalize("pin one two three four five six seven"), "pin 123-4567");
    expectCases(&N::convertLetterNumberCodes, {
        {"B twelve", "B12"},
        {"gate C twenty one", "gate C21"},
        {"A one A", "A1A"},
        {"A twelve", "A twelve"},
        {"I five", "I five"},
        {"b twelve", "b twelve"},
        {"row Q zero", "row Q zero"},
    });
    expectCases(&N::convertDoubleTripleDigits, {
        {"double five", "55"},
        {"triple-zero", "000"},
        {"double oh seven", "00 seven"},
    });
}

TEST(NemoAddresses, EmailsAndWebAddresses)
{
    expectCases(&N::convertSpokenEmails, {
        {"John dot Smith at Example dot COM", "John.Smith@example.com"},
        {"jane underscore doe at mail dot co dot uk", "jane_doe@mail.co.uk"},
        {"write to bob at example dot banana", "write to bob at example dot banana"},
    });
    expectCases(&N::convertSpokenWebAddresses, {
        {"docs dot example dot org slash Guide slash intro", "docs.example.org/guide/intro"},
        {"visit example dot com today", "visit example.com today"},
    });
    // the e-mail rule runs first, so the host rule never takes the domain of an address
    EXPECT_EQ(N::normalize("mail jane at example dot com"), "mail jane@example.com");
    EXPECT_EQ(N::replaceSpokenSeparators("a dot b underscore c dash d hyphen e slash f"), "a.b_c-d-e/f");
}

TEST(NemoAddresses, ZipCodesAndStreetNumbers)
{
    expectCases(&N::convertStateZipCodes, {
        {"California nine four one zero five", "California 94105"},
        {"New York, one zero zero zero one", "New York 10001"},
        {"Texas seven eight seven zero one two", "Texas seven eight seven zero one two"},
        {"Ohio 4 3 2 1 5", "Ohio 43215"},
    });
    expectCases(&N::convertStreetNumbersWithTo, {
        {"one to three main street", "123 main street"},
        {"four too one oak avenue", "421 oak avenue"},
        {"one two three main street", "one two three main street"},
    });
    expectCases(&N::convertStreetNumbers, {
        {"one twenty three main street", "123 main street"},
        {"two hundred maple avenue", "200 maple avenue"},
        {"one oh one park place", "101 park place"},
        {"zero five main street", "zero five main street"},
        {"five main street", "five main street"},
    });
    EXPECT_EQ(N::spokenDigitsToString("one, two 3", false), "123");
    EXPECT_EQ(N::spokenDigitsToString("one to", false), std::nullopt);
    EXPECT_EQ(N::streetNumberDigits("oh five"), std::nullopt);
}

TEST(NemoRangesTimes, RangesOClockAgesHalves)
{
    expectCases(&N::convertRanges, {
        {"five to ten", "5 to 10"},
        {"ten to three", "ten to three"},
        {"fifteen to ten", "15 to 10"},
        {"ten to twenty", "10 to 20"},
        {"five to five", "five to five"},
        {"one hundred to two hundred", "one hundred to two hundred"},
        {"Between five and ten", "between 5 and 10"},
        {"sixty and seventy", "60 and 70"},
        {"one and two", "one and two"},
        {"twenty one and twenty two", "21 and 22"},
        {"10 to 20", "10 to 20"},
        {"one and a half", "one and a half"},
    });
    expectCases(&N::convertOClock, {
        {"three o\u2019clock", "3 o'clock"},
        {"Twelve O'Clock", "12 o'clock"},
    });
    expectCases(&N::convertAges, {
        {"twenty-five-year-old", "25-year-old"},
        {"six-month-old", "6-month-old"},
        {"Two-Week-Old", "2-Week-old"},
        {"zero-day-old", "zero-day-old"},
    });
    expectCases(&N::convertAndAHalf, {
        {"two and a half", "2.5"},
        {"one and a half hours", "1.5 hours"},
        {"12 and a half", "12.5"},
        {"thirteen and a half", "thirteen and a half"},
    });
}

TEST(NemoMedical, BloodPressureAndLabValues)
{
    expectCases(&N::convertBloodPressure, {
        {"one twenty over eighty", "120/80"},
        {"sixty five over fifty", "sixty five over fifty"},
        {"BP sixty five over fifty", "BP 65/50"},
        {"blood pressure sixty five over fifty", "blood pressure 65/50"},
        {"one sixty five over ninety five", "165/95"},
        {"two over one", "two over one"},
        {"sixty five over forty five", "sixty five over forty five"},
        {"blood pressure sixty five over forty five", "blood pressure 65/45"},
        {"BP one sixty over thirty five", "BP 160/35"},
        {"one sixty over thirty five", "one sixty over thirty five"},
        {"BP two seventy over ninety", "BP two seventy over ninety"},
        {"one twenty over one thirty", "one twenty over one thirty"},
    });
    expectCases(&N::convertLabValues, {
        {"LDL one thirty", "LDL 130"},
        {"glucose was one oh five", "glucose was 105"},
        {"weight two ten", "weight 210"},
        {"glucose one thirty pm", "glucose one thirty pm"},
        {"we met at one thirty", "we met at one thirty"},
    });
    expectCases(&N::convertDoseRanges, {
        {"one hundred to two hundred milligrams", "100 to 200 milligrams"},
        {"ten to five milligrams", "ten to five milligrams"},
    });
}

TEST(NemoMedical, UnitsPerUnitsAndRanges)
{
    expectCases(&N::abbreviateUnits, {
        {"5 milligrams", "5 mg"},
        {"5milligrams", "5 mg"},
        {"120 millimeters of mercury", "120 mmHg"},
        {"10 ML", "10 mL"},
        {"72 beats per minute", "72 bpm"},
        {"2 international units", "2 IU"},
        {"2 MILLIGRAMS", "2 mg"},
        {"some milligrams", "some milligrams"},
    });
    expectCases(&N::abbreviatePerUnits, {
        {"100 mg per deciliter", "100 mg/dL"},
        {"2 mcg per minute", "2 mcg/min"},
        {"5 mg per day", "5 mg/day"},
        {"5 tablets per day", "5 tablets per day"},
    });
    expectCases(&N::hyphenateUnitRanges, {
        {"5 to 10 mg", "5-10 mg"},
        {"2.5 to 5 mg", "2.5-5 mg"},
        {"10 to 20 percent", "10-20 percent"},
        {"60 to 100 bpm", "60-100 bpm"},
        {"5 to 10 tablets", "5 to 10 tablets"},
    });
}

TEST(NemoMedical, DoseRangeThroughTheWholeChain)
{
    // step 13 writes the digits, 25 the unit, 26 the per-unit, 27 the hyphen
    N::setEngineCalls({IdentityEngine::sentence, IdentityEngine::phrase, IdentityEngine::release});
    EXPECT_EQ(N::normalize("five to ten milligrams per day"), "5-10 mg/day");
    N::resetEngineCalls();
    EXPECT_EQ(N::normalize("five to ten milligrams per day"), "5-10 mg/day");
    EXPECT_EQ(N::normalize("blood pressure one twenty over eighty"), "blood pressure 120/80");
    EXPECT_EQ(N::normalize("take five milligrams twice a day"), "take 5 mg twice a day");
}
