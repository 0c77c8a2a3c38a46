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
// levels, 140 KB, take seconds). A file beyond these limits is treated like one
// that does not load.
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

// What a linear scan of a file's bytes tells about how TinyXML would parse
// it: the deepest element nesting, the most attributes on one element, and
// whether a multi-byte character or a character reference could hide from
// TinyXML a byte the scan depends on. The scan follows TinyXML's reading of
// each construct (comments, CDATA, declarations and other "<!" and "<?"
// nodes, quoted attribute values, end tags) so that it never sees less
// nesting than TinyXML builds before the point where TinyXML stops at an
// error; past that point it may count more. It checks nothing else: whether
// the file is well-formed is TinyXML's to tell.
struct FileShape {
    int iMaxDepth = 0;
    int iMaxAttributes = 0;
    bool bBrokenChar = false;
};

// White space as TinyXML reads it (isspace in the C locale).
bool IsSpaceByte(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A byte that, after "<", makes TinyXML read an element: a letter, "_", or
// any byte from 0x7F up.
bool IsNameStartByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x7F;
}

bool IsNameByte(unsigned char c)
{
    return IsNameStartByte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Whether text[i..] begins with the ASCII token tok (letters in any case when
// bNoCase).
bool StartsWith(const std::string& text, size_t i, const char* tok, bool bNoCase = false)
{
    for (; *tok; tok++, i++) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (bNoCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *tok)
            return false;
    }
    return true;
}

// The position after the first tok at or after i, or the end of text.
size_t After(const std::string& text, size_t i, const char* tok)
{
    size_t at = text.find(tok, i);
    return at == std::string::npos ? text.size() : at + strlen(tok);
}

// The end of an XML declaration whose "<?xml" ends before i, read as TinyXML
// reads it: its version, encoding and standalone values may be quoted and
// hold ">", anything else ends at white space or ">". The end of text when
// TinyXML would stop at an error.
size_t DeclarationEnd(const std::string& text, size_t i)
{
    const size_t n = text.size();
    while (i < n) {
        if (text[i] == '>')
            return i + 1;
        while (i < n && IsSpaceByte(text[i]))
            i++;
        if (StartsWith(text, i, "version", true) || StartsWith(text, i, "encoding", true) ||
            StartsWith(text, i, "standalone", true)) {
            while (i < n && IsNameByte(text[i]))
                i++;
            while (i < n && IsSpaceByte(text[i]))
                i++;
            if (i >= n || text[i] != '=')
                return n;
            i++;
            while (i < n && IsSpaceByte(text[i]))
                i++;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                size_t close = text.find(text[i], i + 1);
                if (close == std::string::npos)
                    return n;
                i = close + 1;
            } else {
                for (; i < n && !IsSpaceByte(text[i]) && text[i] != '/' && text[i] != '>'; i++) {
                    if (text[i] == '"' || text[i] == '\'')
                        return n;
                }
            }
        } else {
            while (i < n && text[i] != '>' && !IsSpaceByte(text[i]))
                i++;
        }
    }
    return n;
}

FileShape ScanShape(const std::string& text)
{
    FileShape shape;
    const size_t n = text.size();
    // TinyXML takes a byte from 0xC0 up, in a UTF-8 document, as the start of
    // a character of up to four bytes together with whatever bytes follow it.
    // A "<" or a quote among them would be read by this scan but not by
    // TinyXML; well-formed UTF-8 has only bytes from 0x80 up there.
    // Likewise TinyXML reads a character reference "&#" (or "&#x") up to the
    // next ";" wherever that is, as long as the characters just before it are
    // digits: every reference must be digits closed by ";".
    for (size_t i = 0; i < n && !shape.bBrokenChar; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0) {
            const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            for (size_t k = 1; k < len; k++) {
                if (i + k >= n || static_cast<unsigned char>(text[i + k]) < 0x80)
                    shape.bBrokenChar = true;
            }
        } else if (c == '&' && i + 1 < n && text[i + 1] == '#') {
            size_t k = i + 2;
            const bool bHex = k < n && text[k] == 'x';
            if (bHex)
                k++;
            while (k < n && (bHex ? isxdigit(static_cast<unsigned char>(text[k])) != 0
                                  : text[k] >= '0' && text[k] <= '9'))
                k++;
            shape.bBrokenChar = k >= n || text[k] != ';';
        }
    }

    int depth = 0;
    for (size_t i = text.find('<'); i < n; i = text.find('<', i)) {
        const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (StartsWith(text, i, "<?xml", true)) {
            const size_t end = DeclarationEnd(text, i + 5);
            // The declaration's reading of white space differs with the
            // document's encoding only for bytes from 0x80 up, which the
            // store never writes there.
            for (size_t k = i; k < end; k++)
                shape.bBrokenChar = shape.bBrokenChar || static_cast<unsigned char>(text[k]) >= 0x80;
            i = end;
        } else if (StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (next == '/') {
            if (depth > 0)
                depth--;
            i = After(text, i + 2, ">");
        } else if (IsNameStartByte(next)) {
            // A start tag ends at the first ">" outside a quoted value; every
            // attribute has its "=" outside the quotes.
            int attributes = 0;
            size_t j = i + 1;
            while (j < n && text[j] != '>') {
                if (text[j] == '"' || text[j] == '\'') {
                    size_t close = text.find(text[j], j + 1);
                    j = close == std::string::npos ? n : close + 1;
                    continue;
                }
                if (text[j] == '=')
                    attributes++;
                j++;
            }
            if (attributes > shape.iMaxAttributes)
                shape.iMaxAttributes = attributes;
            // An empty element ("/>") is a level too, with nothing below it.
            if (depth + 1 > shape.iMaxDepth)
                shape.iMaxDepth = depth + 1;
            if (j >= n || text[j - 1] != '/')
                depth++;
            i = j + 1;
        } else {
            // Other "<!" and "<?" nodes and a "<" that starts no name: TinyXML
            // reads them up to the first ">".
            i = After(text, i + 1, ">");
        }
    }
    return shape;
}

// Reads the file of fp whole when it is of the store's shape (see above);
// else returns false with the reason in why.
bool CheckFileShape(FILE* fp, std::string& why)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0)
        return true; // left to TinyXML's own reading
    std::string text;
    if (st.st_size <= kMaxFileBytes) {
        text.resize(static_cast<size_t>(st.st_size) + 1);
        text.resize(fread(&text[0], 1, text.size(), fp));
        rewind(fp);
    }
    if (st.st_size > kMaxFileBytes || text.size() > static_cast<size_t>(kMaxFileBytes)) {
        why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    // TinyXML reads the text up to its first zero byte.
    text.resize(strnlen(text.c_str(), text.size()));
    const FileShape shape = ScanShape(text);
    if (shape.iMaxDepth > kMaxDepth)
        why = "elements nested deeper than " + std::to_string(kMaxDepth) + " levels";
    else if (shape.iMaxAttributes > kMaxAttributes)
        why = "more than " + std::to_string(kMaxAttributes) + " attributes on an element";
    else if (shape.bBrokenChar)
        why = "a broken character or character reference";
    return why.empty();
}

// Loads path into doc without following a symbolic link and only from a
// regular file of the store's shape. On failure error is TinyXML's error text
// or why the file was not read.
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
    std::string why;
    bool bOk = CheckFileShape(fp, why) && doc->LoadFile(fp, TIXML_DEFAULT_ENCODING);
    fclose(fp);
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

// Writes doc to a temporary file in dir, syncs it and renames it to path.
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
