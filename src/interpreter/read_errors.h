// The error texts of reading a line: the scanner, the expressions, the
// statements and the run's end. The reference grammar, the compiler and the
// runner all take their texts from this one table.
#pragma once

#include <string>
#include <string_view>

enum class ReadError : unsigned char {
    kTooDeep,               // Ausdruck zu tief verschachtelt
    kExprExpectedAfter,     // Variable oder Ausdruck erwartet nach 'x'
    kMissingExprAfter,      // Fehlender Ausdruck nach 'x'
    kMissingExprInstead,    // Fehlender Ausdruck anstelle 'x'
    kParenNotClosed,        // Fehlende ')' nach Klammerausdruck
    kSyntaxAfter,           // Syntaxfehler nach 'x'
    kMissingSecondOperand,  // Fehlender zweiter Operand nach 'x'
    kBadOperator,           // Ungültiger Operator 'x'
    kMissingValueAfter,     // Fehlender Wert nach 'x'
    kBadOperatorAfter,      // Ungültiger Operator nach x
    kLogicSyntax,           // Syntaxfehler im logischen Ausdruck
    kLogicResult,           // Interner Fehler: logischer Ausdruck ergibt n
    kMissingIndex,          // Fehlender Ausdruck nach '['
    kMissingBracket,        // Fehlende ']' nach 'x'
    kListStart,             // Liste mit '(' beginnend erwartet nach 'x'
    kListNotClosed,         // Fehlende ')' nach x
    kMissingOpenAfter,      // Fehlende '(' nach 'x'
    kMissingOpenInstead,    // Fehlende '(' anstelle 'x'
    kMissingCommaAfter,     // Fehlendes ',' nach 'x'
    kMissingCommaInstead,   // Fehlendes ',' anstelle 'x'
    kMissingCloseAfter,     // Fehlende ')' nach 'x'
    kMissingCloseInstead,   // Fehlende ')' anstelle 'x'
    kOpenString,            // Nicht abgeschlossene Zeichenkette
    kMissingEquals,         // Fehlendes '=' nach name
    kLeftSide,              // Die linke Seite eines Ausdrucks muss eine Variable sein
    kElseWithoutIf,         // 'else' ohne 'if'
    kFiWithoutIf,           // 'fi' ohne 'if'
    kWhileWithoutDo,        // 'while' ohne 'do'
    kDoneWithoutWhile,      // 'done' ohne 'while'
    kNextWithoutFor,        // 'next' ohne 'for'
    kBadNesting,            // Falsche 'if/while/for'-Verschachtelung
    kForVariable,           // Variable nach 'for' erwartet
    kForEqualsOrIn,         // Fehlendes '=' oder 'IN' nach for
    kForTo,                 // Fehlendes 'to' nach for
    kOpenLoop,              // nicht abgeschlossene Schleife
};

// The text of an error, with the token, name or number it names (in
// Windows-1252, as every text of a run).
std::string ErrorText(ReadError error, std::string_view token = {});
