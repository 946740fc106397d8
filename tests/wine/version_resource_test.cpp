// The version resource of HUEREG32.dll and ccsd.exe, read back as installers and Explorer read
// it (GetFileVersionInfo, VerQueryValue): the project's version in the fixed part and in the
// strings, the product name, each file's own name, and the holder that LICENSE names.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct VersionedFile {
    const char *name;
    DWORD fileType;
};
constexpr VersionedFile kVersionedFiles[] = {
    {"HUEREG32.dll", VFT_DLL},
    {"ccsd.exe", VFT_APP},
};

// The folder of this program, where the build puts the DLL and ccsd.exe too.
std::string besideThisProgram(const char *name) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

// LICENSE's copyright line, as the resource should carry it.
std::string copyrightLine() {
    std::FILE *license = std::fopen(HUEREG_LICENSE_PATH, "r");
    if (license == nullptr) return "";
    char line[256];
    std::string found;
    while (std::fgets(line, sizeof line, license) != nullptr) {
        if (std::string(line).rfind("Copyright ", 0) == 0) {
            found = line;
            found.erase(found.find_last_not_of("\r\n") + 1);
            break;
        }
    }
    std::fclose(license);
    return found;
}

class VersionResource : public testing::TestWithParam<VersionedFile> {
  protected:
    void SetUp() override {
        const std::string path = besideThisProgram(GetParam().name);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << path << " has no version resource (error " << GetLastError() << ")";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data_.data()));
    }

    // A string of the U.S. English, Unicode table; "(missing)" when the table lacks it.
    std::string text(const char *name) {
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        char *value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), query.c_str(), reinterpret_cast<void **>(&value),
                            &length) ||
            value == nullptr)
            return "(missing)";
        return std::string(value);
    }

    std::vector<unsigned char> data_;
};

TEST_P(VersionResource, FixedPartHoldsTheProjectVersion) {
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(HUEREG_VERSION_MINOR, HUEREG_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, HUEREG_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    // No build date: the same sources give the same resource.
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_P(VersionResource, StringsNameTheProductAndTheFile) {
    const std::string name = GetParam().name;
    EXPECT_EQ(text("FileVersion"), HUEREG_VERSION);
    EXPECT_EQ(text("ProductVersion"), HUEREG_VERSION);
    EXPECT_EQ(text("ProductName"), "HUEREG32");
    EXPECT_EQ(text("OriginalFilename"), name);
    EXPECT_EQ(text("InternalName"), name.substr(0, name.find('.')));
    EXPECT_NE(text("FileDescription"), "(missing)");
    EXPECT_NE(text("FileDescription"), "");
    const std::string copyright = copyrightLine();
    ASSERT_FALSE(copyright.empty()) << "cannot read the copyright line of " << HUEREG_LICENSE_PATH;
    EXPECT_EQ(text("LegalCopyright"), copyright);
}

INSTANTIATE_TEST_SUITE_P(BuiltFiles, VersionResource, testing::ValuesIn(kVersionedFiles),
                         [](const testing::TestParamInfo<VersionedFile> &info) {
                             return std::string(info.param.fileType == VFT_DLL ? "Dll" : "Tool");
                         });

}  // namespace
