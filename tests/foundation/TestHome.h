// Temporary home directories for the foundation tests: nothing a test writes
// may land in the real home directory.
#ifndef EKR_TEST_HOME_H
#define EKR_TEST_HOME_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ekrhome.XXXXXX").string();
        char* p = mkdtemp(tmpl.data());
        if (p)
            strPath = p;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!strPath.empty())
            std::filesystem::remove_all(strPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return strPath; }

private:
    std::string strPath;
};

// Points HOME at a temporary directory for the object's lifetime.
class ScopedHome {
public:
    ScopedHome()
    {
        const char* old = getenv("HOME");
        bHadOld = old != nullptr;
        if (old)
            strOld = old;
        setenv("HOME", dir.Path().c_str(), 1);
    }
    ~ScopedHome()
    {
        if (bHadOld)
            setenv("HOME", strOld.c_str(), 1);
        else
            unsetenv("HOME");
    }
    const std::string& Path() const { return dir.Path(); }

private:
    TempDir dir;
    std::string strOld;
    bool bHadOld = false;
};

// A directory of the given name below the program's temporary home
// directory (created when missing); the same path in death-test children.
std::string SubHome(const char* name);

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Permission bits of path (not following a final symbolic link); -1 when missing.
inline int FileMode(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

#endif // EKR_TEST_HOME_H
