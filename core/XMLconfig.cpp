#include "XMLconfig.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "EKRLog.h"
#include "linuxstubs.h"

namespace {

// Characters of key paths and value names that become "_": space,
// punctuation and brackets.
const char replace_char[29] = {
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C,
    0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
    0x5B, 0x5D, 0x5E, 0x60,
    0x7B, 0x7C, 0x7D, 0x7E,
    0};

const size_t kMaxName = 255;

// One value set through a handle, kept so that it can be applied again to
// the file as it is on disk when the handle is closed.
struct SetRecord {
    std::string strName;
    bool bAttr;
    int iAttr;
    std::string strType;
    std::string strHex;
};

// The document of a handle, with what the handle changed in it.
class CXMLDoc : public TiXmlDocument {
public:
    std::string strDir;                 // settings directory, with its slash
    std::string strFile;                // bare file name
    std::vector<std::string> keyParts;  // sanitised key path
    bool bCreateKey = false;            // the handle came from XMLCreateKey
    bool bKeyAttr = false;
    std::string strKeyAttr;
    std::vector<SetRecord> sets;

    std::string Path() const { return strDir + strFile; }
};

// Serialises the saves of this process; never destroyed.
std::mutex& SaveMutex()
{
    static std::mutex* pMutex = new std::mutex;
    return *pMutex;
}

// True when s can be the name of an XML element: a letter, "_" or a
// non-ASCII byte first, then letters, digits, "_", "-", "." or non-ASCII.
bool IsElementName(const std::string& s)
{
    if (s.empty())
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool bOk = c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (i > 0)
            bOk = bOk || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!bOk)
            return false;
    }
    return true;
}

// A sanitised copy of a value name; false when it is too long or no name.
bool SanitiseName(const char* name, std::string& out)
{
    if (!name || strlen(name) > kMaxName)
        return false;
    char buf[kMaxName + 1];
    strcpy(buf, name);
    clearSpace(buf);
    out = buf;
    return IsElementName(out);
}

// The sanitised components of a key path; false when it is too long or a
// component cannot be an element name.
bool SplitKeyPath(const char* keyPath, std::vector<std::string>& parts)
{
    parts.clear();
    if (!keyPath || strlen(keyPath) > kMaxName)
        return false;
    char buf[kMaxName + 1];
    strcpy(buf, keyPath);
    clearSpace(buf);
    int n = getFolderName(buf, nullptr, 0);
    std::unique_ptr<char[][256]> names(new char[n > 0 ? n : 1][256]);
    getFolderName(buf, names.get(), n);
    for (int i = 0; i < n; i++) {
        parts.push_back(names[i]);
        if (!IsElementName(parts.back()))
            return false;
    }
    return true;
}

// Local time now as "%04d%02d%02d_%02d%02d%02d".
std::string DateText()
{
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char text[64];
    snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
             tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return text;
}

// A settings file is read by TinyXML only when it is of the shape the store
// writes, with room to spare. TinyXML's parser recurses once per element
// level and compares every attribute with the element's others: a file
// nested a few ten thousand levels deep overflows the stack, and deep nesting
// or many attributes cost time out of all proportion to the file's size (20,000
// levels, 140 KB, take seconds). A file beyond these limits, or one that
// TinyXML would read past the end of its buffer (below), is treated like one
// that does not load; whether a file is well-formed is left to TinyXML to tell.
//   Size: the camera file with every model, each with the longest dark-frame
//   path, is about 300 KB; a larger bound only lets a damaged file cost more at
//   every camera construction, capture stop and close.
const long kMaxFileBytes = 1L << 20;
//   Depth: the store's own files nest three levels (two key elements and the
//   value); a deeper bound only lets a damaged file recurse further.
const int kMaxDepth = 32;
//   Attributes: the store writes at most two on an element (date and attr,
//   or type and attr); each one more costs a look-up among the others.
const int kMaxAttributes = 16;

// What TinyXML would build from a file, up to where it stops reading (the end
// of the document, or an error, which TinyXML reports itself): the deepest
// element nesting and the most attributes on one element; and whether it would
// read on past the end of its buffer. A multi-byte character cut off by a zero
// byte makes TinyXML step over that byte and parse on behind it: within the
// buffer that is the rest of the file (or what the line-end preparation left
// there), past the buffer's last zero byte it is whatever lies in memory. The
// reading stops as soon as a limit is passed.
struct FileShape {
    int iMaxDepth = 0;
    int iMaxAttributes = 0;
    bool bPastEnd = false;
};

// White space, letters and name characters as TinyXML reads them: the C
// library's classes in the process's locale, and every byte from 0x7F up a
// letter.
bool IsSpaceByte(unsigned char c)
{
    return isspace(c) != 0 || c == '\n' || c == '\r';
}

bool IsNameStartByte(unsigned char c)
{
    return c >= 0x7F || isalpha(c) != 0 || c == '_';
}

bool IsNameByte(unsigned char c)
{
    return c >= 0x7F || isalnum(c) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

// A letter compared without case, as TinyXML compares its keywords: bytes
// from 0x80 up never match one.
int FoldCase(unsigned char c)
{
    return c < 0x80 ? tolower(c) : c;
}

// Whether the C string s begins with the ASCII token tok, letters in any case.
bool BeginsNoCase(const char* s, const char* tok)
{
    for (; *tok; s++, tok++) {
        if (*s == 0 || FoldCase(static_cast<unsigned char>(*s)) != FoldCase(static_cast<unsigned char>(*tok)))
            return false;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where TinyXML stops reading.
const size_t kStop = std::string::npos;

// Reads a text as TinyXML 2.6 parses it (TiXmlDocument::Parse and the node
// parsers below it), without recursion and keeping only the shape.
//   Bytes: names, comments (to the first "-->"), CDATA sections (to the first
//   "]]>"), other "<!" and "<?" nodes and a "<" that starts no name (to the
//   first ">"), and attribute values without quotes are read byte by byte.
//   Characters: text and quoted attribute values (in declarations too) are read
//   character by character, and their end ("<", the closing quote) is found
//   only where a character starts. A reference "&#...;" or "&#x...;" reaches to
//   the next ";" before a zero byte, wherever that is, when everything between
//   that ";" and the nearest "#" (or "x") before it is digits; else TinyXML
//   stops. In a UTF-8 document a byte from 0xC2 to 0xF4 takes the next one to
//   three bytes with it, whatever they are.
//   Encoding: a document is UTF-8 when it begins with the byte-order mark, or
//   from its first top-level declaration on when that names no encoding or
//   one beginning with "UTF-8" or "UTF8"; before that, and after a declaration
//   of another encoding, every byte is one character. White space includes the
//   UTF-8 byte-order mark and the codes U+FFFE and U+FFFF in a UTF-8 document.
//   Zero bytes: TinyXML reads the text as a C string. A zero byte ends every
//   search (for "-->", "]]>", ">", the ";" of a reference) and every loop, and
//   so the document, except where it is one of the bytes a UTF-8 lead byte
//   takes with it: then TinyXML reads on behind it.
//   End: TinyXML ends the document at the first top-level text or at a
//   top-level declaration or CDATA section it cannot finish, and stops at an
//   error (a missing name, "=", quote or end tag, a repeated attribute name, a
//   broken reference, a zero byte inside an element).
class CShapeReader {
public:
    explicit CShapeReader(const std::string& text) : strText(text) {}

    FileShape Read();

private:
    enum Encoding { kUnknown, kUtf8, kOneByte };

    unsigned char At(size_t i) const
    {
        return i < strText.size() ? static_cast<unsigned char>(strText[i]) : 0;
    }
    bool Is(size_t i, const char* tok, bool bNoCase = false) const;
    size_t Find(size_t i, const char* tok) const;
    size_t SkipWhiteSpace(size_t i) const;
    size_t NameEnd(size_t i) const;
    size_t Character(size_t i, std::string* value);
    size_t Reference(size_t i, std::string* value) const;
    size_t Text(size_t i, unsigned char end, bool bCondense, std::string* value);
    size_t Attribute(size_t i, size_t* nameStart, size_t* nameEnd, std::string* value);
    size_t Declaration(size_t i, std::string* encoding);
    size_t StartTag(size_t i, size_t* nameStart, size_t* nameEnd, bool* bEmpty);

    const std::string& strText;
    Encoding eEncoding = kUnknown;
    FileShape shape;
};

// Whether the text at i begins with tok (letters in any case when bNoCase).
bool CShapeReader::Is(size_t i, const char* tok, bool bNoCase) const
{
    for (; *tok; tok++, i++) {
        const unsigned char c = At(i);
        const unsigned char t = static_cast<unsigned char>(*tok);
        if (c == 0 || (bNoCase ? FoldCase(c) != FoldCase(t) : c != t))
            return false;
    }
    return true;
}

// Where tok first begins at or after i, before the next zero byte; that zero
// byte's position when it does not.
size_t CShapeReader::Find(size_t i, const char* tok) const
{
    while (At(i) != 0 && !Is(i, tok))
        i++;
    return i;
}

size_t CShapeReader::SkipWhiteSpace(size_t i) const
{
    for (;;) {
        if (eEncoding == kUtf8 && At(i) == 0xEF &&
            ((At(i + 1) == 0xBB && At(i + 2) == 0xBF) ||
             (At(i + 1) == 0xBF && (At(i + 2) == 0xBE || At(i + 2) == 0xBF))))
            i += 3;
        else if (IsSpaceByte(At(i)))
            i++;
        else
            return i;
    }
}

// The end of the name at i; i when no name starts there.
size_t CShapeReader::NameEnd(size_t i) const
{
    if (!IsNameStartByte(At(i)))
        return i;
    while (IsNameByte(At(i)))
        i++;
    return i;
}

// Reads the character at i, adding it to value when given; the position after
// it, kStop where TinyXML stops. TinyXML copies a character's bytes up to a
// zero byte among them, zero bytes in the place of the rest, and goes on after
// all of them: past the buffer when its last zero byte is among them.
size_t CShapeReader::Character(size_t i, std::string* value)
{
    const unsigned char c = At(i);
    size_t len = 1;
    if (eEncoding == kUtf8)
        len = c >= 0xF5 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    if (len == 1 && c == '&')
        return Reference(i, value);
    if (i + len > strText.size()) {
        shape.bPastEnd = true;
        return kStop;
    }
    if (value) {
        bool bZero = false;
        for (size_t k = i; k < i + len; k++) {
            bZero = bZero || At(k) == 0;
            value->push_back(bZero ? '\0' : strText[k]);
        }
    }
    return i + len;
}

// Reads the "&" at i: a character reference, one of the five named entities,
// or else the "&" alone, which TinyXML leaves out of the value.
size_t CShapeReader::Reference(size_t i, std::string* value) const
{
    if (At(i + 1) != '#' || At(i + 2) == 0) {
        static const char* const kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
        for (int k = 0; k < 5; k++) {
            if (Is(i, kNamed[k])) {
                if (value)
                    value->push_back("&<>\"'"[k]);
                return i + strlen(kNamed[k]);
            }
        }
        return i + 1;
    }
    const bool bHex = At(i + 2) == 'x';
    if (bHex && At(i + 3) == 0)
        return kStop;
    const size_t semicolon = Find(i + (bHex ? 3 : 2), ";");
    if (At(semicolon) == 0)
        return kStop;
    // The code in TinyXML's arithmetic, read from the ";" back.
    unsigned long code = 0;
    unsigned mult = 1;
    for (size_t k = semicolon - 1; strText[k] != (bHex ? 'x' : '#'); k--) {
        const char c = strText[k];
        const int digit = bHex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return kStop;
        code += mult * static_cast<unsigned>(digit);
        mult *= bHex ? 16 : 10;
    }
    // Outside UTF-8 the character is the code's low byte; in UTF-8 only the
    // first byte of its encoding matters here (the code below 0x80, a byte
    // from 0xC0 up below 0x200000, nothing above).
    if (value && (eEncoding != kUtf8 || code < 0x80))
        value->push_back(static_cast<char>(code));
    else if (value && code < 0x200000)
        value->push_back('\xC0');
    return semicolon + 1;
}

// Reads text or a quoted value up to its end (one character), white space
// condensed or kept; the position after the end, kStop where TinyXML stops
// (also when the end is the text's last character).
size_t CShapeReader::Text(size_t i, unsigned char end, bool bCondense, std::string* value)
{
    if (bCondense)
        i = SkipWhiteSpace(i);
    while (i != kStop && At(i) != 0 && At(i) != end) {
        if (bCondense && IsSpaceByte(At(i)))
            i++;
        else
            i = Character(i, value);
    }
    if (i == kStop || At(i) == 0 || At(i + 1) == 0)
        return kStop;
    return i + 1;
}

// Reads an attribute (name, "=", value) at i; the position after it, kStop
// where TinyXML stops. The value is added to value when given.
size_t CShapeReader::Attribute(size_t i, size_t* nameStart, size_t* nameEnd, std::string* value)
{
    *nameStart = i = SkipWhiteSpace(i);
    *nameEnd = NameEnd(i);
    if (*nameEnd == i || At(*nameEnd) == 0)
        return kStop;
    i = SkipWhiteSpace(*nameEnd);
    if (At(i) != '=')
        return kStop;
    i = SkipWhiteSpace(i + 1);
    const unsigned char quote = At(i);
    if (quote == '"' || quote == '\'')
        return Text(i + 1, quote, false, value);
    if (quote == 0)
        return kStop;
    for (; At(i) != 0 && !IsSpaceByte(At(i)) && At(i) != '/' && At(i) != '>'; i++) {
        if (At(i) == '"' || At(i) == '\'')
            return kStop;
        if (value)
            value->push_back(strText[i]);
    }
    return i;
}

// Reads the declaration at i ("<?xml"), with its encoding's value; the
// position after it, kStop where TinyXML stops (outside an element, TinyXML
// then ends the document without an error).
size_t CShapeReader::Declaration(size_t i, std::string* encoding)
{
    i += 5;
    while (At(i) != 0) {
        if (At(i) == '>')
            return i + 1;
        i = SkipWhiteSpace(i);
        const bool bEncoding = Is(i, "encoding", true);
        if (bEncoding || Is(i, "version", true) || Is(i, "standalone", true)) {
            std::string strValue;
            size_t nameStart, nameEnd;
            i = Attribute(i, &nameStart, &nameEnd, bEncoding ? &strValue : nullptr);
            if (i == kStop)
                return kStop;
            if (bEncoding)
                *encoding = strValue;
        } else {
            while (At(i) != 0 && At(i) != '>' && !IsSpaceByte(At(i)))
                i++;
        }
    }
    return kStop;
}

// Reads the start tag at i and counts its attributes; the position after it
// (*bEmpty for "/>"), kStop where TinyXML stops or once the attributes are too
// many.
size_t CShapeReader::StartTag(size_t i, size_t* nameStart, size_t* nameEnd, bool* bEmpty)
{
    *nameStart = i = SkipWhiteSpace(i + 1);
    *nameEnd = NameEnd(i);
    if (*nameEnd == i || At(*nameEnd) == 0)
        return kStop;
    i = *nameEnd;
    size_t names[kMaxAttributes][2];
    int count = 0;
    for (;;) {
        i = SkipWhiteSpace(i);
        if (At(i) == '/') {
            *bEmpty = true;
            return At(i + 1) == '>' ? i + 2 : kStop;
        }
        if (At(i) == '>') {
            *bEmpty = false;
            return i + 1;
        }
        if (At(i) == 0)
            return kStop;
        size_t start, end;
        i = Attribute(i, &start, &end, nullptr);
        if (i == kStop || At(i) == 0)
            return kStop;
        for (int k = 0; k < count; k++) {
            if (names[k][1] - names[k][0] == end - start &&
                strText.compare(start, end - start, strText, names[k][0], end - start) == 0)
                return kStop; // a repeated name
        }
        shape.iMaxAttributes = std::max(shape.iMaxAttributes, count + 1);
        if (count == kMaxAttributes)
            return kStop;
        names[count][0] = start;
        names[count][1] = end;
        count++;
    }
}

FileShape CShapeReader::Read()
{
    if (Is(0, "\xEF\xBB\xBF"))
        eEncoding = kUtf8;
    // The names of the elements whose content is being read, outermost first.
    std::vector<std::pair<size_t, size_t>> open;
    size_t i = SkipWhiteSpace(0);
    while (i != kStop && At(i) != 0) {
        if (At(i) != '<') {
            if (open.empty())
                break; // top-level text ends the document
            i = Text(i, '<', true, nullptr);
            if (i != kStop)
                i--; // at the "<"
        } else if (!open.empty() && Is(i, "</")) {
            // The end tag of the innermost element.
            const size_t start = open.back().first, length = open.back().second - start;
            if (strText.compare(i + 2, length, strText, start, length) != 0)
                break;
            i = SkipWhiteSpace(i + 2 + length);
            if (At(i) != '>')
                break;
            i++;
            open.pop_back();
        } else if (Is(i, "<?xml", true)) {
            std::string strEncoding;
            i = Declaration(i, &strEncoding);
            if (open.empty() && eEncoding == kUnknown) {
                const char* pszEncoding = strEncoding.c_str(); // as TinyXML reads it
                eEncoding = !*pszEncoding || BeginsNoCase(pszEncoding, "UTF-8") || BeginsNoCase(pszEncoding, "UTF8")
                                ? kUtf8
                                : kOneByte;
            }
        } else if (Is(i, "<!--")) {
            const size_t end = Find(i + 4, "-->");
            i = At(end) == 0 ? end : end + 3;
        } else if (Is(i, "<![CDATA[")) {
            const size_t end = Find(i + 9, "]]>");
            i = At(end) == 0 || At(end + 3) == 0 ? kStop : end + 3;
        } else if (IsNameStartByte(At(i + 1))) {
            // An element, one level below the open ones.
            const int depth = static_cast<int>(open.size()) + 1;
            shape.iMaxDepth = std::max(shape.iMaxDepth, depth);
            if (depth > kMaxDepth)
                break;
            size_t nameStart, nameEnd;
            bool bEmpty = false;
            i = StartTag(i, &nameStart, &nameEnd, &bEmpty);
            if (i != kStop && !bEmpty)
                open.emplace_back(nameStart, nameEnd);
        } else {
            // Other "<!" and "<?" nodes and a "<" that starts no name.
            const size_t end = Find(i + 1, ">");
            i = At(end) == 0 ? end : end + 1;
        }
        if (i != kStop)
            i = SkipWhiteSpace(i);
    }
    return shape;
}

// Reads the file of fp into text as TinyXML's LoadFile reads a file for its
// parser: the file's bytes as its size says, then, up to the first zero byte,
// each CR LF and each lone CR made LF, and a zero byte where that text now
// ends. The bytes behind it stay as they were read (TinyXML can step over a
// zero byte, see above), and text's own terminating zero byte ends the buffer.
// A file larger than the store loads is not read at all. False, with TinyXML's
// error set in doc or the reason in why, when there is no text to check.
bool ReadFileText(FILE* fp, TiXmlDocument* doc, std::string& text, std::string& why)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        doc->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (st.st_size > kMaxFileBytes) {
        why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    text.resize(static_cast<size_t>(st.st_size));
    if (fread(&text[0], 1, text.size(), fp) != text.size()) {
        // Shorter than its size said: LoadFile fails the same way.
        doc->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    const size_t length = text.size();
    size_t p = 0, q = 0; // read and write heads
    while (p < length && text[p] != 0) {
        if (text[p] == '\r') {
            text[q++] = '\n';
            p++;
            if (p < length && text[p] == '\n')
                p++;
        } else {
            text[q++] = text[p++];
        }
    }
    if (q < length)
        text[q] = 0;
    return true;
}

// Whether the text ReadFileText read is of the store's shape (see above); else
// false with the reason in why.
bool CheckTextShape(const std::string& text, std::string& why)
{
    const FileShape shape = CShapeReader(text).Read();
    if (shape.iMaxDepth > kMaxDepth)
        why = "elements nested deeper than " + std::to_string(kMaxDepth) + " levels";
    else if (shape.iMaxAttributes > kMaxAttributes)
        why = "more than " + std::to_string(kMaxAttributes) + " attributes on an element";
    else if (shape.bPastEnd)
        why = "a multi-byte character cut off by the end of the text";
    return why.empty();
}

// Loads path into doc without following a symbolic link and only from a
// regular file of the store's shape. The file is read once, and TinyXML parses
// the very bytes that were checked, whatever happens to the file meanwhile. On
// failure error is TinyXML's error text or why the file was not read.
bool LoadDoc(TiXmlDocument* doc, const std::string& path, std::string* error = nullptr)
{
    FILE* fp = OpenRegularStream(path.c_str(), O_RDONLY, "rb");
    if (!fp) {
        doc->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
        if (error)
            *error = doc->ErrorDesc();
        return false;
    }
    std::string text, why;
    const bool bRead = ReadFileText(fp, doc, text, why);
    fclose(fp);
    bool bOk = bRead && CheckTextShape(text, why);
    if (bOk) {
        // As LoadFile goes on, but with row and column tracking off: past a
        // zero byte that a character stepped over, TinyXML's tracker halts at
        // that byte and walks up to it again from the same place for every
        // node that follows (minutes for a file within the limits). The store
        // reports no positions.
        doc->Clear();
        doc->SetTabSize(0);
        doc->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        bOk = !doc->Error();
    }
    if (!bOk && error)
        *error = why.empty() ? doc->ErrorDesc() : why;
    return bOk;
}

// Finds the key below root; missing elements are created (with the date,
// and attr on the last one) when bCreate is set, else null is returned.
TiXmlNode* FindKey(TiXmlNode* root, const std::vector<std::string>& parts, bool bCreate,
                   const char* attr, const char* tag)
{
    TiXmlNode* node = root;
    for (size_t i = 0; i < parts.size(); i++) {
        TiXmlElement* child = node->FirstChildElement(parts[i].c_str());
        if (!child) {
            if (!bCreate) {
                if (tag)
                    DbgPrint(-1, tag, "find child err\n");
                return nullptr;
            }
            child = new TiXmlElement(parts[i].c_str());
            child->SetAttribute("date", DateText().c_str());
            if (attr && i + 1 == parts.size())
                child->SetAttribute("attr", attr);
            node->LinkEndChild(child);
        }
        node = child;
    }
    return node;
}

// Stores one value under node, replacing an element of the same name and
// removing malformed children met on the way.
void ApplySet(TiXmlNode* node, const SetRecord& rec)
{
    TiXmlNode* child = node->FirstChild();
    while (child) {
        TiXmlNode* next = child->NextSibling();
        if (child->Type() == TiXmlNode::TINYXML_DECLARATION) {
            child = next;
            continue;
        }
        TiXmlElement* el = child->ToElement();
        if (!el || !el->GetText() || !el->Attribute("type")) {
            DbgPrint(-1, "XMLSetValueEx", "content error, remove item\n");
            node->RemoveChild(child);
            child = next;
            continue;
        }
        if (el->ValueStr() == rec.strName) {
            el->FirstChild()->SetValue(rec.strHex.c_str());
            el->SetAttribute("type", rec.strType.c_str());
            if (rec.bAttr)
                el->SetAttribute("attr", rec.iAttr);
            return;
        }
        child = next;
    }
    TiXmlElement* el = new TiXmlElement(rec.strName.c_str());
    el->SetAttribute("type", rec.strType.c_str());
    if (rec.bAttr)
        el->SetAttribute("attr", rec.iAttr);
    el->LinkEndChild(new TiXmlText(rec.strHex.c_str()));
    node->LinkEndChild(el);
}

// Writes doc to a temporary file in dir, syncs it and renames it to path. A
// document that would come out larger than a file the store loads (TinyXML's
// layout indents what a compact file held on one line) is not written: the
// file stays as it was, loadable.
bool SaveDoc(const TiXmlDocument* doc, const std::string& dir, const std::string& file)
{
    std::string tmp = dir + "." + file + ".XXXXXX";
    std::vector<char> tmpName(tmp.begin(), tmp.end());
    tmpName.push_back('\0');
    int fd = mkostemp(tmpName.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(tmpName.data());
        return false;
    }
    doc->SaveFile(fp); // with the byte-order mark when the document had one
    bool bOk = fflush(fp) == 0 && !ferror(fp);
    if (bOk && ftell(fp) > kMaxFileBytes) {
        DbgPrint(-1, "XMLCloseKey", "settings would be larger than %ld bytes, not saved\n", kMaxFileBytes);
        bOk = false;
    }
    bOk = fsync(fileno(fp)) == 0 && bOk;
    bOk = fclose(fp) == 0 && bOk;
    if (bOk)
        bOk = rename(tmpName.data(), (dir + file).c_str()) == 0;
    if (!bOk) {
        unlink(tmpName.data());
        return false;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// The settings directory and a checked file name; false when either is
// unusable.
bool PrepareDoc(const char* fileName, CXMLDoc* doc)
{
    char dir[256];
    if (!initConfigSaveDir(dir))
        return false;
    if (!fileName || !fileName[0] || strchr(fileName, '/') || strcmp(fileName, ".") == 0 ||
        strcmp(fileName, "..") == 0 || strlen(fileName) > kMaxName)
        return false;
    doc->strDir = dir;
    doc->strFile = fileName;
    return true;
}

} // namespace

bool initConfigSaveDir(char* out)
{
    return makeBaseSaveDir(out, 256, true, "initConfigSaveDir");
}

int getFolderName(const char* path, char (*parts)[256], int maxParts)
{
    if (!path)
        return 0;
    int n = 0;
    const char* p = path;
    while (*p) {
        while (*p == '/' || *p == '\\')
            p++;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\')
            p++;
        if (parts && n < maxParts) {
            size_t len = static_cast<size_t>(p - start);
            if (len > 255)
                len = 255;
            memcpy(parts[n], start, len);
            parts[n][len] = '\0';
        }
        n++;
    }
    return n;
}

void replaceChar(char* c)
{
    unsigned char u = static_cast<unsigned char>(*c);
    if (u == 0)
        return;
    // Control characters cannot stand in an element name either.
    if (u < 0x20 || u == 0x7F || strchr(replace_char, *c))
        *c = '_';
}

void clearSpace(char* text)
{
    if (!text)
        return;
    for (; *text; text++)
        replaceChar(text);
}

bool XMLOpenKey(const char* fileName, const char* keyPath, xmlHandle* h)
{
    if (!h)
        return false;
    std::unique_ptr<CXMLDoc> doc(new CXMLDoc); // the handle owns it once open
    if (!PrepareDoc(fileName, doc.get()))
        return false;
    std::string path = doc->Path();
    std::string error;
    if (!LoadDoc(doc.get(), path, &error)) {
        DbgPrint(-1, "XMLOpenKey", "Could not load test file %s. Error='%s'. Exiting.\n",
                 path.c_str(), error.c_str());
        h->pDoc = nullptr;
        h->pNode = nullptr;
        return false;
    }
    TiXmlNode* node = nullptr;
    if (SplitKeyPath(keyPath, doc->keyParts))
        node = FindKey(doc.get(), doc->keyParts, false, nullptr, "XMLOpenKey");
    if (!node) {
        h->pDoc = nullptr;
        h->pNode = nullptr;
        return false;
    }
    h->pNode = node;
    h->pDoc = doc.release();
    return true;
}

bool XMLCreateKey(const char* fileName, const char* keyPath, xmlHandle* h, const char* attr)
{
    if (!h)
        return false;
    std::unique_ptr<CXMLDoc> doc(new CXMLDoc); // the handle owns it once open
    if (!PrepareDoc(fileName, doc.get()) || !SplitKeyPath(keyPath, doc->keyParts) ||
        doc->keyParts.empty())
        return false;
    std::string path = doc->Path();
    std::string error;
    if (!LoadDoc(doc.get(), path, &error)) {
        DbgPrint(-1, "XMLCreateKey", "Could not load test file %s. Error='%s'. Create new.\n",
                 path.c_str(), error.c_str());
        doc->Clear(); // drop whatever a broken file left behind
        doc->ClearError();
        doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    }
    doc->bCreateKey = true;
    if (attr) {
        doc->bKeyAttr = true;
        doc->strKeyAttr = attr;
    }
    h->pNode = FindKey(doc.get(), doc->keyParts, true, attr, nullptr);
    h->pDoc = doc.release();
    return true;
}

void XMLSetValueEx(xmlHandle h, const char* name, const int* attr, int type,
                   const unsigned char* data, int length)
{
    if (!h.pNode || !h.pDoc || length <= 0 || !data)
        return;
    SetRecord rec;
    if (!SanitiseName(name, rec.strName))
        return;
    static const char digits[] = "0123456789abcdef";
    rec.strHex.reserve(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; i++) {
        rec.strHex.push_back(digits[data[i] >> 4]);
        rec.strHex.push_back(digits[data[i] & 0x0F]);
    }
    rec.strType = std::to_string(type);
    rec.bAttr = attr != nullptr;
    rec.iAttr = attr ? *attr : 0;
    ApplySet(h.pNode, rec);
    static_cast<CXMLDoc*>(h.pDoc)->sets.push_back(rec);
}

namespace {

bool ParseInt(const char* text, int* value)
{
    if (!text)
        return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || errno != 0 || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    *value = static_cast<int>(v);
    return true;
}

} // namespace

bool XMLQueryValueEx(xmlHandle h, const char* name, int* attr, int* type,
                     unsigned char* data, int dataSize, int* length)
{
    if (!h.pNode || !h.pDoc)
        return false;
    std::string strName;
    if (!SanitiseName(name, strName))
        return false;
    TiXmlElement* el = h.pNode->FirstChildElement(strName.c_str());
    if (!el)
        return false;
    int v;
    if (attr && ParseInt(el->Attribute("attr"), &v))
        *attr = v;
    const char* text = el->GetText();
    int iType;
    if (!text || !ParseInt(el->Attribute("type"), &iType))
        return false;
    size_t textLen = strlen(text);
    if (textLen / 2 > 0x7FFFFFFF)
        return false;
    int iLength = static_cast<int>(textLen / 2);
    if (data && iLength > 0) {
        if (iLength > dataSize)
            return false; // longer than the caller's buffer
        for (int i = 0; i < iLength; i++) {
            if (HexDigit(text[2 * i]) < 0 || HexDigit(text[2 * i + 1]) < 0)
                return false;
        }
        for (int i = 0; i < iLength; i++)
            data[i] = static_cast<unsigned char>(HexDigit(text[2 * i]) << 4 |
                                                 HexDigit(text[2 * i + 1]));
    }
    if (type)
        *type = iType;
    if (length)
        *length = iLength;
    return true;
}

void XMLSetInt(xmlHandle h, const char* name, int value, const int* attr)
{
    unsigned char bytes[4];
    memcpy(bytes, &value, sizeof bytes); // the host's (little-endian) byte order
    XMLSetValueEx(h, name, attr, XML_TYPE_INT, bytes, sizeof bytes);
}

bool XMLQueryInt(xmlHandle h, const char* name, int* value)
{
    unsigned char bytes[4];
    int type = 0, length = 0;
    if (!XMLQueryValueEx(h, name, nullptr, &type, bytes, sizeof bytes, &length) || length != 4)
        return false;
    memcpy(value, bytes, sizeof bytes);
    return true;
}

void XMLCloseKey(xmlHandle* h)
{
    if (!h || !h->pDoc)
        return;
    const std::unique_ptr<CXMLDoc> doc(static_cast<CXMLDoc*>(h->pDoc));
    {
        std::lock_guard<std::mutex> lock(SaveMutex());
        // Other processes of this library take the same directory lock.
        int dfd = open(doc->strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0)
            flock(dfd, LOCK_EX);

        // Apply this handle's changes to the file as it is now, so that keys
        // and values saved by others since it was loaded stay.
        const TiXmlDocument* toSave = doc.get();
        TiXmlDocument fresh;
        if (LoadDoc(&fresh, doc->Path())) {
            bool bCreate = doc->bCreateKey || !doc->sets.empty();
            TiXmlNode* node = FindKey(&fresh, doc->keyParts, bCreate,
                                      doc->bKeyAttr ? doc->strKeyAttr.c_str() : nullptr, nullptr);
            if (node) {
                for (const SetRecord& rec : doc->sets)
                    ApplySet(node, rec);
            }
            toSave = &fresh;
        }
        if (!SaveDoc(toSave, doc->strDir, doc->strFile))
            DbgPrint(-1, "XMLCloseKey", "Reg Save failed\n");

        if (dfd >= 0) {
            flock(dfd, LOCK_UN);
            close(dfd);
        }
    }
    h->pDoc = nullptr;
}
