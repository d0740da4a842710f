/*
 * Builds the message for a read error from a table that holds each text in two parts around the
 * token, name or number it names. ErrorText indexes the table by the enum's value and puts the
 * token between the parts. Only the fixed parts go through W. A static_assert ties the table's
 * length to the enum.
 */
#include "interpreter/read_errors.h"

#include <iterator>

#include "platform/texts.h"

namespace {

// Each text in two parts, around what it names; in the order of ReadError.
struct ErrorParts {
    // after is empty where nothing follows the named token, or where the token is named without
    // quotes.
    std::string_view before, after;
};

// Entries must stay in ReadError's order, because the enum's value is used as the index.
constexpr ErrorParts kTexts[] = {
    {"Ausdruck zu tief verschachtelt", ""},
    {"Variable oder Ausdruck erwartet nach '", "'"},
    {"Fehlender Ausdruck nach '", "'"},
    {"Fehlender Ausdruck anstelle '", "'"},
    {"Fehlende ')' nach Klammerausdruck", ""},
    {"Syntaxfehler nach '", "'"},
    {"Fehlender zweiter Operand nach '", "'"},
    {"Ungültiger Operator '", "'"},
    {"Fehlender Wert nach '", "'"},
    {"Ungültiger Operator nach ", ""},
    {"Syntaxfehler im logischen Ausdruck", ""},
    {"Interner Fehler: logischer Ausdruck ergibt ", ""},
    {"Fehlender Ausdruck nach '['", ""},
    {"Fehlende ']' nach '", "'"},
    {"Liste mit '(' beginnend erwartet nach '", "'"},
    {"Fehlende ')' nach ", ""},
    {"Fehlende '(' nach '", "'"},
    {"Fehlende '(' anstelle '", "'"},
    {"Fehlendes ',' nach '", "'"},
    {"Fehlendes ',' anstelle '", "'"},
    {"Fehlende ')' nach '", "'"},
    {"Fehlende ')' anstelle '", "'"},
    {"Nicht abgeschlossene Zeichenkette", ""},
    {"Fehlendes '=' nach ", ""},
    {"Die linke Seite eines Ausdrucks muss eine Variable sein", ""},
    {"'else' ohne 'if'", ""},
    {"'fi' ohne 'if'", ""},
    {"'while' ohne 'do'", ""},
    {"'done' ohne 'while'", ""},
    {"'next' ohne 'for'", ""},
    {"Falsche 'if/while/for'-Verschachtelung", ""},
    {"Variable nach 'for' erwartet", ""},
    {"Fehlendes '=' oder 'IN' nach for", ""},
    {"Fehlendes 'to' nach for", ""},
    {"nicht abgeschlossene Schleife", ""},
};
// This holds only while kOpenLoop is the last enumerator, so that kOpenLoop + 1 counts them all.
static_assert(std::size(kTexts) == size_t(ReadError::kOpenLoop) + 1, "one text for each error");

}  // namespace

std::string ErrorText(ReadError error, std::string_view token)
{
    // Example: kBadOperator, the eighth enumerator, has the value 7 and selects the eighth entry.
    const ErrorParts& p = kTexts[size_t(error)];
    // The texts are written here in UTF-8; only "Ungültiger" needs converting.
    std::string out = W(p.before);
    // The token is appended as given, without W.
    out += token;
    // Example: kBadOperator with token "%" gives "Ungültiger Operator '%'". kTooDeep with the
    // default empty token gives the bare text.
    out += p.after;
    return out;
}
