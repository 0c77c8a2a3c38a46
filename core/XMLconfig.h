/*
 * The settings store: small XML files in "<home>/.KPL/", presented as a
 * registry-like tree. A key is a path of names separated by "/" or "\"; a
 * value is a named byte string kept as lower-case hexadecimal text under the
 * key's element, with a type attribute (and an optional attr).
 *
 * Calling order: XMLOpenKey or XMLCreateKey -> any number of XMLSetValueEx
 * and XMLQueryValueEx -> XMLCloseKey. A failed open leaves nothing to close.
 * One handle belongs to one thread at a time.
 *
 * Names are sanitised: space, punctuation and brackets become "_", so
 * "software\EKR807MC Pro" is stored under the elements software and
 * EKR807MC_Pro. A name that cannot be an XML element name after that (empty,
 * or starting with a digit, "-" or ".") and key paths or names longer than
 * 255 characters are refused.
 *
 * Saving (XMLCloseKey) runs under one process-wide lock and an exclusive
 * lock on the settings directory: the file is read again, the keys and
 * values this handle created or set are applied to what is there now, and
 * the result goes to a temporary file in the same directory, which is synced
 * and renamed over the old file. So handles of several threads, cameras and
 * processes lose none of each other's values. The directory is 0700 and the
 * files 0600; symbolic links planted in place of a settings file are never
 * followed.
 *
 * A file far larger, deeper or with more attributes on an element than the
 * store writes, or one that TinyXML would read past the end of its buffer (a
 * multi-byte character cut off by the file's end), is never handed to
 * TinyXML: it counts as a file that does not load (an open fails, a create
 * starts a new document, which its close writes in the file's place), and the
 * open's log line says why. Depth and attributes are counted as TinyXML reads
 * the file (comments, CDATA, declarations, references, multi-byte characters
 * and zero bytes included); everything else, whether the file is well-formed
 * too, is TinyXML's to tell. A file is read once: TinyXML parses the very
 * bytes that were checked.
 */
#ifndef EKR_XMLCONFIG_H
#define EKR_XMLCONFIG_H

class TiXmlDocument;
class TiXmlNode;

struct xmlHandle {
    TiXmlDocument* pDoc; // the whole loaded file, owned until XMLCloseKey
    TiXmlNode* pNode;    // the key's element (the document for an empty key path)
};

// Value types used by the callers (the store does not interpret them).
enum {
    XML_TYPE_BYTES = 3, // byte strings: single-byte flags, paths
    XML_TYPE_INT = 4    // 4-byte integers
};

// Fills out (at least 256 bytes) with "<home>/.KPL/" and creates the
// directory (0700) when missing.
bool initConfigSaveDir(char* out);

// Splits path at "/" and "\" into its non-empty components and returns their
// number; the first maxParts of them are copied into parts when it is not null.
int getFolderName(const char* path, char (*parts)[256], int maxParts);

// Replaces a character of the table of unwanted name characters by "_".
void replaceChar(char* c);
// Applies replaceChar to every character of text.
void clearSpace(char* text);

// Loads fileName from the settings directory and finds the existing key.
bool XMLOpenKey(const char* fileName, const char* keyPath, xmlHandle* h);

// Loads fileName (or starts a new document) and finds or creates the key;
// attr (text or null) goes on a newly created last element.
bool XMLCreateKey(const char* fileName, const char* keyPath, xmlHandle* h, const char* attr);

// Stores length bytes of data under name, replacing a value of that name.
void XMLSetValueEx(xmlHandle h, const char* name, const int* attr, int type,
                   const unsigned char* data, int length);

// Reads the value name. *type and *length receive its type and its length in
// bytes; when data is not null the bytes are copied into it. dataSize is the
// capacity of data: a stored value longer than that is refused. A missing,
// malformed or refused value returns false and leaves *type, *length and
// data unchanged, which is how callers keep their defaults; *attr is set
// whenever the value's element exists and carries attr.
bool XMLQueryValueEx(xmlHandle h, const char* name, int* attr, int* type,
                     unsigned char* data, int dataSize, int* length);

// Stores a 4-byte integer (type XML_TYPE_INT) in the host's byte order.
void XMLSetInt(xmlHandle h, const char* name, int value, const int* attr = nullptr);

// Reads a 4-byte integer; false (*value unchanged) when it is missing or not
// exactly 4 bytes long.
bool XMLQueryInt(xmlHandle h, const char* name, int* value);

// Saves the document (see above) and frees it.
void XMLCloseKey(xmlHandle* h);

#endif // EKR_XMLCONFIG_H
