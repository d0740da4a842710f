#include <gtest/gtest.h>

#include "web/entities.h"

namespace {

struct EntityCase {
    const char* text;
    const char* expected;  // Windows-1252
};

class Entities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(Entities, Decode)
{
    EXPECT_EQ(DecodeEntities(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Entities, ::testing::Values(
    EntityCase{"", ""},
    EntityCase{"&auml;&ouml;&uuml;&Auml;&Ouml;&Uuml;&szlig;", "\xE4\xF6\xFC\xC4\xD6\xDC\xDF"},
    EntityCase{"Gr&ouml;&szlig;e &amp; M&uuml;ller", "Gr\xF6\xDF" "e & M\xFCller"},
    EntityCase{"a&amp;b&amp;c", "a&b&c"},
    // A replacement that forms the entity again is replaced again.
    EntityCase{"&amp;amp;", "&"},
    EntityCase{"x&amp;amp;amp;y", "x&y"},
    // An umlaut entity formed only by the later "&amp;" stays.
    EntityCase{"&amp;auml;", "&auml;"},
    // Case-sensitive, complete entities only, and no others.
    EntityCase{"&AUML;&Amp;", "&AUML;&Amp;"},
    EntityCase{"&auml &amp", "&auml &amp"},
    EntityCase{"&&auml;uml;", "&\xE4uml;"},
    // Every entity whose character Windows-1252 holds, named or numeric.
    EntityCase{"6,49&nbsp;&euro;", "6,49\xA0\x80"},
    EntityCase{"&ndash;&bdquo;&ldquo;&hellip;&lt;&quot;&Eacute;", "\x96\x84\x93\x85<\"\xC9"},
    EntityCase{"&#8364;&#x20AC;&#X20ac;&#128;&#0228;&#038;", "\x80\x80\x80\x80\xE4&"},
    EntityCase{"&amp;euro; &amp;#8364;", "&euro; &#8364;"},
    // The others stay as they stand.
    EntityCase{"&rarr;&#8594;&#0;&#x81;&#;&#x;&#12a;&#99999999999;&eur;",
               "&rarr;&#8594;&#0;&#x81;&#;&#x;&#12a;&#99999999999;&eur;"}));

TEST(EntitiesLong, ManyEntitiesInOneText)
{
    std::string text, expected;
    for (int i = 0; i < 20000; ++i) {
        text += "&amp;amp;&uuml;";
        expected += "&\xFC";
    }
    EXPECT_EQ(DecodeEntities(text), expected);
}

}  // namespace
