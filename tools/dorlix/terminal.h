// The terminal side of the tool: the station's texts are GB2312 (code page
// 936) bytes; the terminal shows and types another character set (the
// locale's on POSIX, UTF-8 on Windows).
#pragma once
#include <string>
#include <vector>

namespace dorlixtool {

// The words after the program name, in the terminal's character set.
std::vector<std::string> TerminalArguments(int argc, char** argv);
// A station text as the terminal shows it. A byte that does not decode
// becomes "?", or "\xNN" with escape set, so that nothing is silently lost.
std::string ToTerminal(const std::string& gb, bool escape = false);
// How ToTerminal shows a byte that does not decode.
std::string UndecodedByte(unsigned char c, bool escape);
// A text typed in the terminal as station bytes; false when a character has
// no form in code page 936.
bool FromTerminal(const std::string& text, std::string& gb);
// Bytes in the named character set (an XML encoding name such as "UTF-8",
// "GB2312", "ISO-8859-1", "UTF-16LE") as UTF-8; a byte that does not decode
// becomes "\xNN". false when the set is not known here (utf8 untouched).
// GB2312 and GBK both mean code page 936, as on the station PCs.
bool DecodeToUtf8(const std::string& bytes, const std::string& charset, std::string& utf8);
// A character-set name in lower case, with the names of code page 936
// ("gb2312", "gbk", "x-gbk", "windows-936") as "cp936".
std::string CanonicalCharset(const std::string& name);
// A UTF-8 text as the terminal shows it; a character it cannot show becomes "?".
std::string Utf8ToTerminal(const std::string& utf8);
// Standard input and output carry bytes as they are (no line-end translation
// on Windows).
void BinaryStandardStreams();

} // namespace dorlixtool
