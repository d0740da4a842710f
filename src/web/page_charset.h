// The charset of a page as a browser reads it, and texts encoded into it for
// a submission.
#pragma once

#include <string>
#include <string_view>

// The encoding a browser reads a page of this charset label in: "utf-8" for
// the UTF-8 labels, "windows-1252" for Latin-1, ASCII and no label (browsers
// take the one for the other), else the label lower-cased, without quotes,
// blanks and anything after a ";".
std::string PageEncoding(std::string_view label);

// The encoding in which a page's form fields and the queries of its links
// go out: PageEncoding's, but UTF-8 for a UTF-16 or UTF-32 page, as
// browsers send them.
std::string UrlEncoding(std::string_view label);

// An encoding of PageEncoding's as browsers name it ("UTF-8",
// "windows-1252", "ISO-8859-15", "Shift_JIS"): what a form's hidden field
// "_charset_" sends.
std::string EncodingName(const std::string& encoding);

// Whether a charset label names UTF-16 or UTF-32, which a page that arrived
// as ASCII-compatible bytes cannot be in.
bool WideCharset(std::string_view label);

// The charset that a META element of a page declares, as browsers take it
// where the page's bytes are ASCII-compatible: UTF-8 for a UTF-16 label,
// "" (no declaration) for a UTF-32 one, which browsers do not know.
std::string DeclaredCharset(std::string_view label);

// Whether a META element of the page declares UTF-16 or UTF-32 while the
// page starts with no byte order mark of those: the parser must not read
// the rest of the page in that encoding.
bool DeclaresWideCharset(std::string_view page);

// UTF-8 text in a page's encoding (PageEncoding's names). A character the
// encoding lacks becomes a numeric character reference, as browsers submit
// it; an encoding neither the system nor libxml2 knows gives the
// Windows-1252 bytes. Linear in the text's length.
std::string EncodeForPage(const std::string& utf8, const std::string& encoding);

// Page text from libxml2's UTF-8 into a script value, Windows-1252. A C1
// control comes from a page read as Latin-1 or from a reference such as
// &#128;; browsers take both as the Windows-1252 byte of that value, the
// euro sign at 0x80 among them.
std::string PageTextToScript(std::string_view utf8);
// The same page text in UTF-8, C1 controls replaced as above.
std::string PageTextWithoutC1(std::string_view utf8);
