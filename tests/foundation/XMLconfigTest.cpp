// The XML settings store.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "XMLconfig.h"

namespace {

const char* const kFile = "EKRconfig.xml";
// Holds a backslash separator and a space. In the file it becomes two nested elements, software
// and EKR807MC_Pro, as the space turns into an underscore.
const char* const kCameraKey = "software\\EKR807MC Pro";

// Each test gets its own temporary HOME and so starts with an empty settings directory. Tests use
// the store through its C functions and then compare the raw file below strDir, or read it back
// through a new handle.
class XMLconfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[256];
        ASSERT_TRUE(initConfigSaveDir(dir));
        // The directory comes back with its trailing slash, which FilePath relies on when it
        // simply appends the name.
        ASSERT_EQ(std::string(dir), home.Path() + "/.KPL/");
        strDir = dir;
    }

    std::string FilePath(const char* name = kFile) const { return strDir + name; }
    std::string Text(const char* name = kFile) const { return ReadFile(FilePath(name)); }

    // The file's text with every date attribute's value replaced by D; a
    // date not in the form %04d%02d%02d_%02d%02d%02d is left as it is.
    std::string Normalised(const char* name = kFile) const { return NormaliseDates(Text(name)); }

    static std::string NormaliseDates(std::string text)
    {
        const std::string open = "date=\"";
        // The search goes on from pos + 1, past the attribute just handled, whether or not its
        // value was replaced.
        for (size_t pos = text.find(open); pos != std::string::npos; pos = text.find(open, pos + 1)) {
            size_t v = pos + open.size();
            // A date takes 15 characters: eight digits, an underscore at offset 8 and six digits,
            // as in 20240101_000000. The length test comes first, so the two reads after it stay
            // inside the text; the loop then checks the digits and skips the underscore.
            bool bDate = text.size() > v + 15 && text[v + 15] == '"' && text[v + 8] == '_';
            for (size_t i = 0; bDate && i < 15; i++)
                bDate = i == 8 || isdigit(static_cast<unsigned char>(text[v + i]));
            if (bDate)
                text.replace(v, 15, "D");
        }
        return text;
    }

    // Passes the int's own four bytes, so the stored text follows the byte order of the machine.
    // With attr null, the element gets no attr attribute.
    static void SetInt(xmlHandle h, const char* name, int value, const int* attr = nullptr)
    {
        XMLSetValueEx(h, name, attr, XML_TYPE_INT, reinterpret_cast<unsigned char*>(&value), 4);
    }

    // True only for a value stored as a four-byte int. One of another type gives false, even
    // though its bytes may already have been copied to value.
    static bool QueryInt(xmlHandle h, const char* name, int* value)
    {
        int type = 0, length = 0;
        return XMLQueryValueEx(h, name, nullptr, &type, reinterpret_cast<unsigned char*>(value), 4,
                               &length) &&
               type == XML_TYPE_INT && length == 4;
    }

    // Opens (or creates) key, sets the int value and closes.
    static void SaveInt(const char* key, const char* name, int value)
    {
        xmlHandle h;
        // A failed assertion leaves only this helper, not the test; callers therefore wrap SaveInt
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(XMLCreateKey(kFile, key, &h, nullptr));
        SetInt(h, name, value);
        // The values reach the file here, at the close, so the text is worth checking only
        // afterwards.
        XMLCloseKey(&h);
    }

    // Reads one int of key; -1 when missing.
    static int LoadInt(const char* key, const char* name)
    {
        // A stored -1 would look like a missing value, so the tests save only non-negative numbers
        // that they read back with this.
        xmlHandle h;
        int value = -1;
        if (!XMLOpenKey(kFile, key, &h))
            return -1;
        // The query may have filled value from an entry of another type before QueryInt said no,
        // hence the reset.
        if (!QueryInt(h, name, &value))
            value = -1;
        XMLCloseKey(&h);
        return value;
    }

    // Constructed before SetUp runs, so HOME already points to the temporary directory when the
    // store asks for its own. Its destructor puts the old HOME back and removes the files.
    ScopedHome home;
    std::string strDir;
};

TEST_F(XMLconfigTest, WritesTheDocumentedTextAndReadsItBack)
{
    xmlHandle h;
    // Opening never creates anything. The handle is uninitialised here, so the failed call itself
    // has to set pDoc to null.
    EXPECT_FALSE(XMLOpenKey(kFile, kCameraKey, &h)) << "no file yet";
    EXPECT_EQ(h.pDoc, nullptr);
    ASSERT_TRUE(XMLCreateKey(kFile, kCameraKey, &h, nullptr));
    SetInt(h, "Exposure", 10000);
    unsigned char flag = 1;
    XMLSetValueEx(h, "FlipRow", nullptr, XML_TYPE_BYTES, &flag, 1);
    const std::string bmp = "/tmp/a.bmp";
    // Stores the ten characters without a terminating zero, which matters when the value is read
    // back.
    XMLSetValueEx(h, "BMPPATH", nullptr, XML_TYPE_BYTES,
                  reinterpret_cast<const unsigned char*>(bmp.data()), static_cast<int>(bmp.size()));
    XMLCloseKey(&h);
    // The close clears the handle, which is what lets a second close do nothing.
    EXPECT_EQ(h.pDoc, nullptr);

    // Bytes are written as hex pairs in memory order: 10000 is 0x2710, stored low byte first as 10
    // 27 00 00. The path starts with 2f for "/" and 74 for "t". Ints carry type 4 and byte strings
    // type 3.
    EXPECT_EQ(Normalised(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<software date=\"D\">\n"
              "    <EKR807MC_Pro date=\"D\">\n"
              "        <Exposure type=\"4\">10270000</Exposure>\n"
              "        <FlipRow type=\"3\">01</FlipRow>\n"
              "        <BMPPATH type=\"3\">2f746d702f612e626d70</BMPPATH>\n"
              "    </EKR807MC_Pro>\n"
              "</software>\n");

    // The sanitised path with the other separator finds the same key.
    ASSERT_TRUE(XMLOpenKey(kFile, "software/EKR807MC_Pro", &h));
    int exposure = 0;
    EXPECT_TRUE(QueryInt(h, "Exposure", &exposure));
    EXPECT_EQ(exposure, 10000);
    int type = 0, length = 0;
    unsigned char flagBack = 0;
    EXPECT_TRUE(XMLQueryValueEx(h, "FlipRow", nullptr, &type, &flagBack, 1, &length));
    EXPECT_EQ(type, XML_TYPE_BYTES);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(flagBack, 1);
    // Without a buffer: type and length only.
    EXPECT_TRUE(XMLQueryValueEx(h, "BMPPATH", nullptr, &type, nullptr, 0, &length));
    EXPECT_EQ(type, XML_TYPE_BYTES);
    EXPECT_EQ(length, 10);
    // The stored path has no terminator, so the buffer is zeroed and its last byte kept out of the
    // capacity; the result is then a valid C string.
    char path[256] = {0};
    EXPECT_TRUE(XMLQueryValueEx(h, "BMPPATH", nullptr, &type,
                                reinterpret_cast<unsigned char*>(path), sizeof path - 1, &length));
    EXPECT_STREQ(path, "/tmp/a.bmp");
    XMLCloseKey(&h);
    XMLCloseKey(&h); // a second close does nothing

    // The unsanitised path opens it too.
    ASSERT_TRUE(XMLOpenKey(kFile, kCameraKey, &h));
    XMLCloseKey(&h);
}

TEST_F(XMLconfigTest, ValueSetTwiceLeavesOneElement)
{
    xmlHandle h;
    // The last argument becomes the attr attribute of the innermost key only: b gets attr="7", a
    // gets none.
    ASSERT_TRUE(XMLCreateKey("X2EKRconfig.xml", "a/b", &h, "7"));
    // Stored as an int first, then overwritten as a byte with attr 5, and later with attr 9
    // through another handle. Type, attribute and text must all be replaced in the same element.
    SetInt(h, "Gain", 1);
    int attr = 5;
    XMLSetValueEx(h, "Gain", &attr, XML_TYPE_BYTES, reinterpret_cast<const unsigned char*>("\x02"), 1);
    XMLCloseKey(&h);
    // And once more through a second handle.
    ASSERT_TRUE(XMLOpenKey("X2EKRconfig.xml", "a/b", &h));
    attr = 9;
    XMLSetValueEx(h, "Gain", &attr, XML_TYPE_BYTES, reinterpret_cast<const unsigned char*>("\x03"), 1);
    XMLCloseKey(&h);
    EXPECT_EQ(Normalised("X2EKRconfig.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<a date=\"D\">\n"
              "    <b date=\"D\" attr=\"7\">\n"
              "        <Gain type=\"3\" attr=\"9\">03</Gain>\n"
              "    </b>\n"
              "</a>\n");
    ASSERT_TRUE(XMLOpenKey("X2EKRconfig.xml", "a/b", &h));
    // The attribute is text in the file but comes back as an int.
    int attrBack = 0, type = 0, length = 0;
    unsigned char v = 0;
    EXPECT_TRUE(XMLQueryValueEx(h, "Gain", &attrBack, &type, &v, 1, &length));
    EXPECT_EQ(attrBack, 9);
    EXPECT_EQ(v, 3);
    XMLCloseKey(&h);
}

TEST_F(XMLconfigTest, QueriesNeverWritePastTheCallersBuffer)
{
    // Written directly, as these malformed entries are not what the store's own functions produce.
    WriteFile(FilePath(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<software date=\"20240101_000000\">\n"
                          "    <Cam date=\"20240101_000000\">\n"
                          "        <Long type=\"3\">00112233445566778899</Long>\n"
                          "        <Odd type=\"3\">abc</Odd>\n"
                          "        <NotHex type=\"3\">zz</NotHex>\n"
                          "        <NoType>01</NoType>\n"
                          "        <BadType type=\"x\">01</BadType>\n"
                          "        <Empty type=\"3\"></Empty>\n"
                          "    </Cam>\n"
                          "</software>\n");
    xmlHandle h;
    ASSERT_TRUE(XMLOpenKey(kFile, "software/Cam", &h));

    // iCapacity is the room the query is told about; iLength and bytes matter only when bOk is
    // set.
    struct Case {
        const char* name;
        int iCapacity;
        bool bOk;
        int iLength;
        // Long has 20 hex digits, so ten bytes: capacity 9 is refused rather than cut short, and
        // 10 just fits. Odd has three digits, of which the pair "ab" gives one byte and the single
        // "c" is dropped.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"Long", 4, false, 0, {}},   // ten bytes stored: refused
        {"Long", 9, false, 0, {}},
        {"Long", 10, true, 10, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
        {"Odd", 1, true, 1, {0xab}},
        {"NotHex", 4, false, 0, {}},
        {"NoType", 4, false, 0, {}},
        {"BadType", 4, false, 0, {}},
        {"Empty", 4, false, 0, {}},
        {"Missing", 4, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(c.iCapacity));
        // The query gets buf + 2, which leaves two guard bytes in front and, with the largest
        // capacity of 10, four behind. Each is filled with 0xEE, so a stray write shows.
        unsigned char buf[16];
        memset(buf, 0xEE, sizeof buf);
        int type = -7, length = -7;
        bool bOk = XMLQueryValueEx(h, c.name, nullptr, &type, buf + 2, c.iCapacity, &length);
        EXPECT_EQ(bOk, c.bOk);
        EXPECT_EQ(buf[0], 0xEE);
        EXPECT_EQ(buf[1], 0xEE);
        // With capacity 4 this covers buf[6] to buf[15], the whole rest of the array.
        for (int i = c.iCapacity; i < 14; i++)
            EXPECT_EQ(buf[2 + i], 0xEE) << "written past the capacity at " << i;
        if (c.bOk) {
            EXPECT_EQ(type, 3);
            EXPECT_EQ(length, c.iLength);
            EXPECT_EQ(std::vector<unsigned char>(buf + 2, buf + 2 + c.iLength), c.bytes);
        } else {
            EXPECT_EQ(type, -7) << "a refused value leaves the caller's variables";
            EXPECT_EQ(length, -7);
            // Even the room the query was allowed to use stays untouched, so a refusal must come
            // before any byte is copied.
            for (int i = 0; i < c.iCapacity; i++)
                EXPECT_EQ(buf[2 + i], 0xEE);
        }
    }
    XMLCloseKey(&h);
}

TEST_F(XMLconfigTest, KeyPathsAndNames)
{
    xmlHandle h = {nullptr, nullptr};
    // Only separators: no component.
    EXPECT_FALSE(XMLCreateKey(kFile, "/\\//", &h, nullptr));
    EXPECT_EQ(h.pDoc, nullptr);
    // The file has to exist for the next step: a path of separators alone cannot be created, but
    // opening it yields the document itself as the node.
    ASSERT_NO_FATAL_FAILURE(SaveInt(kCameraKey, "Gain", 1));
    ASSERT_TRUE(XMLOpenKey(kFile, "//\\", &h));
    EXPECT_EQ(static_cast<void*>(h.pNode), static_cast<void*>(h.pDoc));
    XMLCloseKey(&h);

    // A missing key.
    EXPECT_FALSE(XMLOpenKey(kFile, "software/Other", &h));
    // A failed open clears both pointers, so the handle can be used again without a close.
    EXPECT_EQ(h.pDoc, nullptr);
    EXPECT_EQ(h.pNode, nullptr);

    // Names that cannot be stored are refused; the file stays loadable.
    const std::string tooLong(256, 'a');
    // The first two have a component starting with a digit or a hyphen. The long one has 256
    // letters and would need 257 bytes with its terminator, one more than the 256-byte name
    // buffers hold.
    const char* badKeys[] = {"software\\807", "software\\-x", tooLong.c_str(), nullptr};
    for (const char* key : badKeys) {
        SCOPED_TRACE(key ? key : "(null)");
        EXPECT_FALSE(XMLCreateKey(kFile, key, &h, nullptr));
        EXPECT_FALSE(XMLOpenKey(kFile, key, &h));
    }
    ASSERT_TRUE(XMLOpenKey(kFile, kCameraKey, &h));
    // A slash is a separator in a key path and survives sanitising, so "a/b" cannot serve as a
    // value name.
    const char* badNames[] = {"9lives", "a/b", ".x", tooLong.c_str(), "", nullptr};
    for (const char* name : badNames) {
        SCOPED_TRACE(name ? name : "(null)");
        // SetInt reports nothing, so the refusal shows only in the query that follows and in the
        // search of the file text at the end.
        SetInt(h, name, 3);
        int v = 0;
        EXPECT_FALSE(QueryInt(h, name, &v));
    }
    // Names are sanitised the same way on set and query.
    SetInt(h, "Auto Exp[1]", 42);
    // The space and both brackets each turn into an underscore, so "Auto Exp[1]" is found as
    // Auto_Exp_1_.
    int v = 0;
    EXPECT_TRUE(QueryInt(h, "Auto_Exp_1_", &v));
    EXPECT_EQ(v, 42);
    XMLCloseKey(&h);
    EXPECT_EQ(LoadInt(kCameraKey, "Auto Exp[1]"), 42);
    // The earlier value is still there after all the refused names.
    EXPECT_EQ(LoadInt(kCameraKey, "Gain"), 1);
    EXPECT_EQ(Text().find("9lives"), std::string::npos);
}

TEST(XMLNamesTest, SanitisingAndSplitting)
{
    std::string all;
    // Runs through the 95 printable ASCII characters. Letters, digits, "-", ".", "_" and both
    // separators are kept; the others become underscores, one for one, so the length stays the
    // same.
    for (int c = 0x20; c < 0x7F; c++)
        all.push_back(static_cast<char>(c));
    // clearSpace edits in place and therefore needs a writable, terminated copy.
    std::vector<char> buf(all.begin(), all.end());
    buf.push_back('\0');
    clearSpace(buf.data());
    EXPECT_STREQ(buf.data(),
                 "_____________-./0123456789_______ABCDEFGHIJKLMNOPQRSTUVWXYZ_\\___"
                 "_abcdefghijklmnopqrstuvwxyz____");

    // Leading, trailing and repeated separators give no empty parts: "/a//b\\c/" splits into a, b
    // and c.
    struct Case {
        const char* path;
        std::vector<std::string> parts;
    } cases[] = {
        {"software\\EKR807MC_Pro", {"software", "EKR807MC_Pro"}},
        {"/a//b\\\\c/", {"a", "b", "c"}},
        {"", {}},
        {"\\/", {}},
        {"single", {"single"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char parts[4][256];
        int n = getFolderName(c.path, parts, 4);
        ASSERT_EQ(n, static_cast<int>(c.parts.size()));
        for (int i = 0; i < n; i++)
            EXPECT_EQ(parts[i], c.parts[i]);
        // With no buffer and room for none, the call still returns the full count.
        EXPECT_EQ(getFolderName(c.path, nullptr, 0), n);
    }
    char two[2][256];
    EXPECT_EQ(getFolderName("a/b/c/d", two, 2), 4) << "counts all, copies what fits";
    EXPECT_STREQ(two[1], "b");
}

TEST_F(XMLconfigTest, OtherKeysDeclarationAndByteOrderMarkAreKept)
{
    // The literal D is not a date, so NormaliseDates leaves it alone, while a date written by the
    // save is turned into D. The comparison therefore works for both, but does not show which keys
    // got a new date.
    struct Case {
        std::string before;   // file before the save
        std::string after;    // expected file after setting Cam/Gain = 2 (dates normalised)
    } cases[] = {
        // No declaration: none is added. Another top-level key stays.
        {"<X2 date=\"D\">\n    <Link type=\"4\">01000000</Link>\n</X2>\n"
         "<software date=\"D\">\n    <Cam date=\"D\">\n        <Gain type=\"4\">01000000</Gain>\n"
         "    </Cam>\n    <Other date=\"D\">\n        <Gain type=\"4\">05000000</Gain>\n"
         "    </Other>\n</software>\n",
         "<X2 date=\"D\">\n    <Link type=\"4\">01000000</Link>\n</X2>\n"
         "<software date=\"D\">\n    <Cam date=\"D\">\n        <Gain type=\"4\">02000000</Gain>\n"
         "    </Cam>\n    <Other date=\"D\">\n        <Gain type=\"4\">05000000</Gain>\n"
         "    </Other>\n</software>\n"},
        // A byte-order mark stays.
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<software date=\"D\">\n"
         "    <Cam date=\"D\">\n        <Gain type=\"4\">01000000</Gain>\n    </Cam>\n</software>\n",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<software date=\"D\">\n"
         "    <Cam date=\"D\">\n        <Gain type=\"4\">02000000</Gain>\n    </Cam>\n</software>\n"},
        // A malformed child is removed; the value is still updated in place.
        {"<software date=\"D\">\n    <Cam date=\"D\">\n        <A type=\"4\">01000000</A>\n"
         "        <Junk>01</Junk>\n        <Gain type=\"4\">01000000</Gain>\n    </Cam>\n</software>\n",
         "<software date=\"D\">\n    <Cam date=\"D\">\n        <A type=\"4\">01000000</A>\n"
         "        <Gain type=\"4\">02000000</Gain>\n    </Cam>\n</software>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Replaces the whole file, so no case sees the result of the one before.
        WriteFile(FilePath(), c.before);
        ASSERT_NO_FATAL_FAILURE(SaveInt("software/Cam", "Gain", 2));
        EXPECT_EQ(Normalised(), c.after);
    }

    // A read-only open and close rewrites the file without changing it.
    std::string before = Text();
    xmlHandle h;
    ASSERT_TRUE(XMLOpenKey(kFile, "software/Cam", &h));
    XMLCloseKey(&h);
    // Compares the raw text rather than the normalised one, so a changed date would fail too.
    EXPECT_EQ(Text(), before);
}

// A file nested deeper than the store ever writes (here 50,000 levels, which
// TinyXML's recursive parser would not survive) does not load, in the camera
// settings and the host plug-in's file alike; as for any file that does not
// load, the next save starts a new document in its place.
TEST_F(XMLconfigTest, FileTooDeepForTheStoreIsReplacedByTheNextSave)
{
    for (const char* file : {"EKRconfig.xml", "X2EKRconfig.xml"}) {
        SCOPED_TRACE(file);
        // A well-formed key comes first, followed by 50,000 tags that are never closed. The Gain
        // of 7 makes it visible if part of the file were still taken over.
        std::string deep = "<software date=\"20240101_000000\">\n    <Cam date=\"20240101_000000\">\n"
                           "        <Gain type=\"4\">07000000</Gain>\n    </Cam>\n</software>\n";
        for (int i = 0; i < 50000; i++)
            deep += "<a>";
        WriteFile(FilePath(file), deep);
        xmlHandle h;
        EXPECT_FALSE(XMLOpenKey(file, "software/Cam", &h));
        EXPECT_EQ(h.pDoc, nullptr);

        ASSERT_TRUE(XMLCreateKey(file, "software/Cam", &h, nullptr));
        int gain = 0;
        EXPECT_FALSE(QueryInt(h, "Gain", &gain)) << "a new document";
        // Only this value should be in the file after the close; neither the nested tags nor the
        // old Gain may come back.
        SetInt(h, "Offset", 3);
        XMLCloseKey(&h);
        EXPECT_EQ(Text(file).find("<a>"), std::string::npos);
        ASSERT_TRUE(XMLOpenKey(file, "software/Cam", &h));
        EXPECT_TRUE(QueryInt(h, "Offset", &gain));
        EXPECT_EQ(gain, 3);
        XMLCloseKey(&h);
    }
}

TEST_F(XMLconfigTest, FilesAndDirectoryArePrivate)
{
    // SetUp has already had the directory created, with access for the owner alone.
    EXPECT_EQ(FileMode(home.Path() + "/.KPL"), 0700);
    ASSERT_NO_FATAL_FAILURE(SaveInt(kCameraKey, "Gain", 1));
    EXPECT_EQ(FileMode(FilePath()), 0600);

    // Left open by an older version: tightened on the next save.
    chmod(FilePath().c_str(), 0666);
    chmod((home.Path() + "/.KPL").c_str(), 0777);
    char dir[256];
    // This second call finds the directory already there and has to narrow its mode.
    ASSERT_TRUE(initConfigSaveDir(dir));
    // The mask 022 picks the write bits of group and others. Of the 0777 set above, those must be
    // gone; the read and search bits are not checked.
    EXPECT_EQ(FileMode(home.Path() + "/.KPL") & 022, 0);
    ASSERT_NO_FATAL_FAILURE(SaveInt(kCameraKey, "Gain", 2));
    EXPECT_EQ(FileMode(FilePath()), 0600);

    // No temporary file is left behind.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(strDir)) {
        (void)e;
        n++;
    }
    // The one entry is the settings file itself; a leftover temporary file would make it 2.
    EXPECT_EQ(n, 1);
}

TEST_F(XMLconfigTest, PlantedSymlinkIsNeitherReadNorWrittenThrough)
{
    TempDir elsewhere;
    const std::string victim = elsewhere.Path() + "/victim.xml";
    const std::string victimText =
        "<software date=\"20240101_000000\">\n    <Cam date=\"20240101_000000\">\n"
        "        <Gain type=\"4\">07000000</Gain>\n    </Cam>\n</software>\n";
    WriteFile(victim, victimText);
    // Planted before the first save, while the name is still free; symlink fails when the path
    // exists.
    ASSERT_EQ(symlink(victim.c_str(), FilePath().c_str()), 0);

    xmlHandle h;
    EXPECT_FALSE(XMLOpenKey(kFile, "software/Cam", &h)) << "read through a symlink";
    // The link does not load, so this save starts a new document. It has to replace the link by a
    // file of its own instead of writing to the target.
    ASSERT_NO_FATAL_FAILURE(SaveInt("software/Cam", "Gain", 2));
    EXPECT_EQ(ReadFile(victim), victimText);
    struct stat st;
    // lstat examines the name itself; stat would follow a link and report the target as a regular
    // file.
    ASSERT_EQ(lstat(FilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(LoadInt("software/Cam", "Gain"), 2);
}

TEST_F(XMLconfigTest, ConcurrentSavesLoseNoKeys)
{
    const int kThreads = 6;
    const int kRounds = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value, since the loop goes on changing it while the thread runs.
        threads.emplace_back([t] {
            std::string key = "software\\Cam" + std::to_string(t);
            for (int r = 0; r < kRounds; r++) {
                xmlHandle h;
                // The open fails until this thread's key exists, and then the key is created. If
                // both fail, the round is skipped without setting or closing anything.
                if (!XMLOpenKey(kFile, key.c_str(), &h) &&
                    !XMLCreateKey(kFile, key.c_str(), &h, nullptr))
                    continue;
                int v = r;
                XMLSetValueEx(h, "Round", nullptr, XML_TYPE_INT,
                              reinterpret_cast<unsigned char*>(&v), 4);
                v = t;
                XMLSetValueEx(h, "Thread", nullptr, XML_TYPE_INT,
                              reinterpret_cast<unsigned char*>(&v), 4);
                XMLCloseKey(&h);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++) {
        std::string key = "software\\Cam" + std::to_string(t);
        // Each of the six keys must hold its last round, 14. A save that wrote back only what its
        // handle had loaded would drop keys that other threads saved meanwhile.
        EXPECT_EQ(LoadInt(key.c_str(), "Round"), kRounds - 1) << key;
        EXPECT_EQ(LoadInt(key.c_str(), "Thread"), t) << key;
    }
}

TEST_F(XMLconfigTest, SaveKeepsWhatOthersWroteSinceTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(SaveInt("software/A", "Gain", 1));

    // Two handles of this process on one file, closed in turn.
    xmlHandle h1, h2;
    // Both handles load before either one saves, so h1 knows nothing of software/B and h2 nothing
    // of the new Exposure.
    ASSERT_TRUE(XMLOpenKey(kFile, "software/A", &h1));
    ASSERT_TRUE(XMLCreateKey(kFile, "software/B", &h2, nullptr));
    SetInt(h1, "Exposure", 100);
    SetInt(h2, "Gain", 2);
    // h2 saves first. The close of h1 must then add its change to the file as it is now, not write
    // back its older copy, or software/B would be lost.
    XMLCloseKey(&h2);
    XMLCloseKey(&h1);
    EXPECT_EQ(LoadInt("software/A", "Gain"), 1);
    EXPECT_EQ(LoadInt("software/A", "Exposure"), 100);
    EXPECT_EQ(LoadInt("software/B", "Gain"), 2);

    // Another process saves between our load and our save: its keys and
    // values stay, ours are applied on top.
    ASSERT_TRUE(XMLOpenKey(kFile, "software/A", &h1));
    // Still only in memory when the child process starts.
    SetInt(h1, "Gain", 10);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code: 1 when the create failed, 2 when the open failed.
    // It leaves with _exit, so no destructor runs in it and the temporary home is not deleted
    // while the parent still needs it.
    if (pid == 0) {
        xmlHandle c;
        if (!XMLCreateKey(kFile, "software/C", &c, nullptr))
            _exit(1);
        int v = 3;
        XMLSetValueEx(c, "Gain", nullptr, XML_TYPE_INT, reinterpret_cast<unsigned char*>(&v), 4);
        XMLCloseKey(&c);
        if (!XMLOpenKey(kFile, "software/A", &c))
            _exit(2);
        v = 77;
        XMLSetValueEx(c, "Offset", nullptr, XML_TYPE_INT, reinterpret_cast<unsigned char*>(&v), 4);
        XMLCloseKey(&c);
        _exit(0);
    }
    int status = 0;
    // Waiting here puts both saves of the child between the load and the save of h1.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    XMLCloseKey(&h1);
    // Gain was set through h1, so 10 replaces the 1 in the file. Offset was written by the child
    // after h1 had loaded, and must survive in the very key that h1 changes.
    EXPECT_EQ(LoadInt("software/A", "Gain"), 10);
    EXPECT_EQ(LoadInt("software/A", "Exposure"), 100);
    EXPECT_EQ(LoadInt("software/A", "Offset"), 77);
    EXPECT_EQ(LoadInt("software/B", "Gain"), 2);
    EXPECT_EQ(LoadInt("software/C", "Gain"), 3);
}

} // namespace
