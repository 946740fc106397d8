// Reading the current descriptor back: what each place receives, round trips through the
// store, and the files the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "huereg.h"
#include "model/csd_record.h"
#include "store/store_paths.h"
#include "store/store_reader.h"
#include "text/descriptor_reader.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/posix/fault_injection.h"
#endif

namespace {

#ifndef _WIN32
using huereg_test::FaultCase;
#endif
using huereg_test::readRecord;
using huereg_test::readSamples;
using huereg_test::sentinelRecord;
using huereg_test::storePath;
using huereg_test::storeRecord;
using huereg_test::StoreTest;
using huereg_test::writeFile;
using huereg::copyTableSizes;
using huereg::kMaxTableChannels;
using huereg::kRecordFixedBytes;

constexpr char kHeader[] =
    "% Velmo-Current-Color-Space-Descriptor 0.006\n"
    "% creator: Calibrator\n"
    "% description: Monitor 1\n";
constexpr char kPoints[] = "0.950500 1.000000 1.089000\n0.000000 0.000000 0.000000\n";
constexpr char kMatrix[] =
    "0.412456 0.212673 0.019334\n0.357576 0.715152 0.119192\n0.180438 0.072175 0.950304\n";

CSDRecord pointsRecord(int32_t kind, int32_t space) {
    CSDRecord record = sentinelRecord();
    record.kind = kind;
    record.space = space;
    const double white[3] = {0.9505, 1.0, 1.089};
    const double black[3] = {0.0125, 0.013, 0.5};
    const double matrix[9] = {0.412456, 0.212673, 0.019334, 0.357576, 0.715152,
                              0.119192, 0.180438, 0.072175, 0.950304};
    std::memcpy(record.whitePoint, white, sizeof white);
    std::memcpy(record.blackPoint, black, sizeof black);
    std::memcpy(record.matrixLMN, matrix, sizeof matrix);
    return record;
}

void expectNear(const double *got, const double *want, int count, double tolerance,
                const std::string &what) {
    for (int i = 0; i < count; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " " << i;
}

// The current file replaced by `contents`, as any process could write it.
void writeCurrentFile(const std::string &contents) {
    writeFile(storePath(kCurrentStoreName), contents);
}

struct Places {
    HGLOBAL record = nullptr;
    char version[300];
    char creator[300];
    char description[300];
    int32_t kind = -77;
    int32_t space = -77;
    Places() {
        std::memset(version, '#', sizeof version);
        std::memset(creator, '#', sizeof creator);
        std::memset(description, '#', sizeof description);
    }
    ~Places() {
        if (record != nullptr) GlobalFree(record);
    }
};

TEST_F(StoreTest, FailsBeforeTheFirstUpdate) {
    Places out;
    EXPECT_EQ(CCSDGetInfo(&out.record, out.version, out.creator, out.description, &out.kind,
                          &out.space),
              CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(out.record, nullptr);
    EXPECT_EQ(out.version[0], '#');
    EXPECT_EQ(out.kind, -77);
}

// Every form the writer writes reads back field by field within its decimals.
TEST_F(StoreTest, RecordsReadBackAsTheyWereStored) {
    struct Case {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
    };
    CSDRecord rgbExp = pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    const double exponents[3] = {1.8, 2.2, 2.4};
    std::memcpy(rgbExp.exponents, exponents, sizeof exponents);
    CSDRecord oneStage = pointsRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t oneSizes[3] = {3, 0, 2};
    std::memcpy(oneStage.lmnTableSizes, oneSizes, sizeof oneSizes);
    CSDRecord twoStage = pointsRecord(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB);
    const double abc[9] = {1, 0, 0, 0, 1, 0, 0, 0.5, 1};
    std::memcpy(twoStage.matrixABC, abc, sizeof abc);
    const int32_t twoLmn[3] = {2, 0, 0};
    const int32_t twoAbc[3] = {0, 3, 0};
    std::memcpy(twoStage.lmnTableSizes, twoLmn, sizeof twoLmn);
    std::memcpy(twoStage.abcTableSizes, twoAbc, sizeof twoAbc);
    const Case cases[] = {
        {"Cryptic RGBExp", rgbExp, {}},
        {"Cryptic CIEXYZ", pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ), {}},
        {"Cryptic CIELAB", pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB), {}},
        {"OneStage RGB", oneStage, {0, 0.5, 1, 0.25, 0.0001}},
        {"TwoStage RGB", twoStage, {0.125, 0.875, 0, 0.3333, 1}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(storeRecord(c.record, "Calibrator", "Monitor 1", c.samples), CSD_OK) << c.what;
        Places out;
        ASSERT_EQ(CCSDGetInfo(&out.record, out.version, out.creator, out.description, &out.kind,
                              &out.space),
                  CSD_OK)
            << c.what;
        EXPECT_STREQ(out.version, "0.006");
        EXPECT_STREQ(out.creator, "Calibrator");
        EXPECT_STREQ(out.description, "Monitor 1");
        EXPECT_EQ(out.kind, -77) << "kind is not written when a record is asked for";
        EXPECT_EQ(out.space, -77);
        ASSERT_NE(out.record, nullptr);
        EXPECT_EQ(huereg_test::lockCount(out.record), 0u);
        EXPECT_EQ(GlobalSize(out.record), kRecordFixedBytes + 8 * c.samples.size()) << c.what;

        const CSDRecord got = readRecord(out.record);
        EXPECT_EQ(got.kind, c.record.kind);
        EXPECT_EQ(got.space, c.record.space);
        expectNear(got.whitePoint, c.record.whitePoint, 3, 5e-7, c.what);
        expectNear(got.blackPoint, c.record.blackPoint, 3, 5e-7, c.what);
        if (c.record.space == CSD_SPACE_CIEXYZ || c.record.space == CSD_SPACE_CIELAB) continue;
        expectNear(got.matrixLMN, c.record.matrixLMN, 9, 5e-7, c.what);
        if (c.record.kind == CSD_KIND_CRYPTIC) expectNear(got.exponents, exponents, 3, 5e-3, c.what);
        if (c.record.kind == CSD_KIND_TWOSTAGE) expectNear(got.matrixABC, abc, 9, 5e-7, c.what);
        if (c.record.kind != CSD_KIND_CRYPTIC) {
            int32_t gotSizes[kMaxTableChannels], storedSizes[kMaxTableChannels];
            copyTableSizes(got, gotSizes);
            copyTableSizes(c.record, storedSizes);
            const int channels = c.record.kind == CSD_KIND_TWOSTAGE ? 6 : 3;
            for (int i = 0; i < channels; ++i) EXPECT_EQ(gotSizes[i], storedSizes[i]) << c.what;
            const std::vector<double> samples =
                readSamples(out.record, static_cast<int>(c.samples.size()));
            expectNear(samples.data(), c.samples.data(), static_cast<int>(c.samples.size()), 5e-5,
                       c.what);
        }
    }
}

// What the body does not hold reads as zero, never as whatever the memory held before.
TEST_F(StoreTest, FieldsTheBodyDoesNotHoldAreZero) {
    ASSERT_EQ(storeRecord(pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ)), CSD_OK);
    Places out;
    ASSERT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    const CSDRecord got = readRecord(out.record);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&got);
    for (size_t i = offsetof(CSDRecord, matrixLMN); i < kRecordFixedBytes; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// Which places are written, for each combination of places asked for.
TEST_F(StoreTest, WritesOnlyThePlacesAskedFor) {
    writeCurrentFile(std::string(kHeader) + "Cryptic CIEXYZ\n" + kPoints);
    {
        Places out;
        EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, &out.kind, nullptr), CSD_OK);
        EXPECT_EQ(out.kind, CSD_KIND_CRYPTIC);
    }
    {
        Places out;
        EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, &out.kind, &out.space), CSD_OK);
        EXPECT_EQ(out.kind, CSD_KIND_CRYPTIC);
        EXPECT_EQ(out.space, CSD_SPACE_CIEXYZ);
    }
    {
        Places out;
        EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &out.space), CSD_OK);
        EXPECT_EQ(out.space, -77) << "space alone does not read the body";
    }
    // With every place null only the header is tested: a broken body does not matter.
    writeCurrentFile(std::string(kHeader) + "nonsense\n");
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
}

// Bodies that name what the reader cannot make a record of.
TEST_F(StoreTest, AnswersForNamesOutsideTheTable) {
    struct Case {
        const char *body;
        int32_t recordResult;
        int32_t codesResult;
        int32_t kind;
        int32_t space;
    };
    const Case cases[] = {
        {"Cryptic Mauve\n", CSD_ERR_KIND, CSD_OK, CSD_KIND_CRYPTIC, CSD_SPACE_UNKNOWN},
        {"RGB RGB\n", CSD_ERR_KIND, CSD_OK, CSD_SPACE_RGB, CSD_SPACE_RGB},
        {"Mauve RGB\n", CSD_ERR_FAIL, CSD_ERR_FAIL, -77, -77},
        {"\n", CSD_ERR_FAIL, CSD_ERR_FAIL, -77, -77},
    };
    for (const Case &c : cases) {
        writeCurrentFile(std::string(kHeader) + c.body + kPoints);
        Places withRecord;
        EXPECT_EQ(CCSDGetInfo(&withRecord.record, nullptr, nullptr, nullptr, nullptr, nullptr),
                  c.recordResult)
            << c.body;
        EXPECT_EQ(withRecord.record, nullptr) << c.body << ": no record was made";
        Places codes;
        EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, &codes.kind, &codes.space),
                  c.codesResult)
            << c.body;
        EXPECT_EQ(codes.kind, c.kind) << c.body;
        EXPECT_EQ(codes.space, c.space) << c.body;
    }

    // An unknown space name in a table body makes a record with space 128.
    writeCurrentFile(std::string(kHeader) + "OneStage unknown\n0 0 0\n" + kPoints + kMatrix);
    Places out;
    ASSERT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    EXPECT_EQ(readRecord(out.record).space, CSD_SPACE_UNKNOWN);
}

TEST_F(StoreTest, ReadsHeadersAsWritten) {
    // Another version text is handed back, not judged.
    writeCurrentFile("% Velmo-Current-Color-Space-Descriptor 1.5\n% creator: \n% description: d\n"
                     "Cryptic CIEXYZ\n" +
                     std::string(kPoints));
    Places out;
    ASSERT_EQ(CCSDGetInfo(nullptr, out.version, out.creator, out.description, nullptr, nullptr),
              CSD_OK);
    EXPECT_STREQ(out.version, "1.5");
    EXPECT_STREQ(out.creator, "");
    EXPECT_STREQ(out.description, "d");

    // A header line longer than the buffers is cut at 255 characters; the next line reads.
    const std::string longCreator(300, 'c');
    writeCurrentFile("% Velmo-Current-Color-Space-Descriptor 0.006\n% creator: " + longCreator +
                     "\n% description: short\nCryptic CIEXYZ\n" + kPoints);
    Places cut;
    ASSERT_EQ(CCSDGetInfo(nullptr, nullptr, cut.creator, cut.description, nullptr, nullptr), CSD_OK);
    EXPECT_EQ(std::string(cut.creator), std::string(255, 'c'));
    EXPECT_EQ(cut.creator[256], '#') << "nothing written past the 256 bytes";
    EXPECT_STREQ(cut.description, "short");

    // A creator holding a line feed breaks the description tag; the version stays written.
    writeCurrentFile("% Velmo-Current-Color-Space-Descriptor 0.006\n% creator: two\nlines\n"
                     "% description: d\nCryptic CIEXYZ\n" +
                     std::string(kPoints));
    Places broken;
    EXPECT_EQ(CCSDGetInfo(nullptr, broken.version, broken.creator, broken.description, nullptr,
                          nullptr),
              CSD_ERR_IO);
    EXPECT_STREQ(broken.version, "0.006");
    EXPECT_STREQ(broken.creator, "two");
    EXPECT_EQ(broken.description[0], '#');

    writeCurrentFile("% Velmo-Current-Color-Space-Descriptor-not 0.006\n");
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
}

TEST_F(StoreTest, RefusesFilesItCannotLoadWhole) {
    writeCurrentFile("");
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    writeCurrentFile("%");
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO)
        << "one byte is no signature";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));

    // Blanks pad a valid store to the limit: 65535 bytes load, 65536 do not.
    const std::string body = std::string(kHeader) + "Cryptic CIEXYZ\n" + kPoints;
    writeCurrentFile(body + std::string(65535 - body.size(), ' '));
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    writeCurrentFile(body + std::string(65536 - body.size(), ' '));
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// A file's last byte is read like every other: a file that ends in a number without the
// final line feed reads that number whole, in a store read where it lies and in one read on
// into a block, up to the largest store; a loaded text holds that byte too.
TEST_F(StoreTest, AFileWithoutItsFinalLineFeedReadsWhole) {
    const std::string start = std::string(kHeader) + "Cryptic CIEXYZ\n0.950500 1.000000 1.089000\n";
    const std::string end = "0.000000 0.000000 2.25";
    const struct {
        const char *what;
        size_t size;
    } cases[] = {{"small", start.size() + end.size()}, {"first read filled", 4096}, {"largest", 65535}};
    for (const auto &c : cases) {
        const std::string file = start + std::string(c.size - start.size() - end.size(), ' ') + end;
        writeCurrentFile(file);
        Places out;
        ASSERT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK) << c.what;
        EXPECT_EQ(readRecord(out.record).blackPoint[2], 2.25) << c.what;

        // Loaded as a text: every byte of the file and the zero after them.
        HGLOBAL text = nullptr;
        ASSERT_EQ(loadStoreText(&text), CSD_OK) << c.what;
        ASSERT_EQ(GlobalSize(text), file.size() + 1) << c.what;
        const auto *bytes = static_cast<const char *>(GlobalLock(text));
        EXPECT_EQ(std::string(bytes, file.size() + 1), file + '\0') << c.what;
        GlobalUnlock(text);
        EXPECT_EQ(freeStoreText(text), CSD_OK);
    }
}

// The bytes of `file` read as a text of exactly those bytes, as a file given by name is:
// the result, and the record made (or none).
struct TextReading {
    int32_t result;
    std::vector<unsigned char> record;
};

std::vector<unsigned char> recordBytes(HGLOBAL record) {
    if (record == nullptr) return {};
    const auto *bytes = static_cast<const unsigned char *>(GlobalLock(record));
    std::vector<unsigned char> copy(bytes, bytes + GlobalSize(record));
    GlobalUnlock(record);
    GlobalFree(record);
    return copy;
}

TextReading readAsText(const std::string &file) {
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, file.size() + 1);
    auto *bytes = static_cast<char *>(GlobalLock(text));
    std::memcpy(bytes, file.c_str(), file.size() + 1);
    GlobalUnlock(text);
    HGLOBAL record = nullptr;
    const int32_t result = readStoreText(text, &record, nullptr, nullptr, nullptr, nullptr, nullptr);
    GlobalFree(text);
    return {result, recordBytes(record)};
}

// A store cut short at any byte of its last line is refused or reads as its bytes say, the
// same as a reading of those bytes as a text: never as a number with its last digit lost.
TEST_F(StoreTest, AStoreCutShortReadsAsItsBytesSay) {
    CSDRecord rgbExp = pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    const double exponents[3] = {1.8, 2.2, 2.25};
    std::memcpy(rgbExp.exponents, exponents, sizeof exponents);
    CSDRecord large = pointsRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t sizes[3] = {1000, 0, 0};  // about 7,000 characters: read on into a block
    std::memcpy(large.lmnTableSizes, sizes, sizeof sizes);
    std::vector<double> samples(1000, 0.5);
    samples.back() = 0.123456;
    const struct {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
    } stores[] = {{"small", rgbExp, {}}, {"large", large, samples}};
    for (const auto &store : stores) {
        ASSERT_EQ(storeRecord(store.record, "Calibrator", "Monitor 1", store.samples), CSD_OK);
        const std::string whole = huereg_test::fileContents(storePath(kCurrentStoreName));
        ASSERT_EQ(whole.back(), '\n');
        const size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
        for (size_t cut = lastLine; cut < whole.size(); ++cut) {
            const std::string file = whole.substr(0, cut);
            writeCurrentFile(file);
            Places out;
            const int32_t result = CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr);
            const TextReading text = readAsText(file);
            const std::string where = std::string(store.what) + " cut to " + std::to_string(cut) + " bytes";
            EXPECT_EQ(result, text.result) << where;
            if (result != CSD_OK) continue;
            ASSERT_NE(out.record, nullptr) << where;
            EXPECT_EQ(recordBytes(out.record), text.record) << where;
            out.record = nullptr;
        }
        // Without its line feed the last number is whole, so the record is the stored one.
        writeCurrentFile(whole);
        Places stored;
        ASSERT_EQ(CCSDGetInfo(&stored.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
        writeCurrentFile(whole.substr(0, whole.size() - 1));
        Places unended;
        ASSERT_EQ(CCSDGetInfo(&unended.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
        EXPECT_EQ(recordBytes(unended.record), recordBytes(stored.record)) << store.what;
        unended.record = stored.record = nullptr;
    }
}

TEST_F(StoreTest, ASharedTableReadsBackAsCopies) {
    CSDRecord shared = pointsRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t sizes[3] = {2, -1, -1};
    std::memcpy(shared.lmnTableSizes, sizes, sizeof sizes);
    ASSERT_EQ(storeRecord(shared, "c", "d", {0, 1}), CSD_OK);
    Places out;
    ASSERT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    const CSDRecord back = readRecord(out.record);
    EXPECT_EQ(std::vector<int32_t>(back.lmnTableSizes, back.lmnTableSizes + 3),
              (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(readSamples(out.record, 6), (std::vector<double>{0, 1, 0, 1, 0, 1}));
}

#ifndef _WIN32
// Each platform call of a reading failing in turn gives its result and leaves nothing: for a
// small store, read where it lies, and for one larger than the first read, read on into a
// block of its own.
TEST_F(StoreTest, EveryFailingReadStepGivesItsResult) {
    CSDRecord large = pointsRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t sizes[3] = {1000, 0, 0};  // about 7,000 characters
    std::memcpy(large.lmnTableSizes, sizes, sizeof sizes);
    const struct Store {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
        std::vector<FaultCase> cases;
    } stores[] = {
        {"small", pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ), {},
         {{"no Windows directory", HOST_CALL_GET_WINDOWS_DIRECTORY, 1, CSD_ERR_FAIL},
          {"open", HOST_CALL_CREATE_FILE, 1, CSD_ERR_IO},
          {"read", HOST_CALL_LREAD, 1, CSD_ERR_IO},
          {"no memory for the record", HOST_CALL_GLOBAL_ALLOC, 1, CSD_ERR_NOMEM}}},
        {"large", large, std::vector<double>(1000, 0.5),
         {{"read", HOST_CALL_LREAD, 1, CSD_ERR_IO},
          {"no memory for the text", HOST_CALL_GLOBAL_ALLOC, 1, CSD_ERR_NOMEM},
          {"reading on", HOST_CALL_LREAD, 2, CSD_ERR_IO},
          {"no memory for the record", HOST_CALL_GLOBAL_ALLOC, 2, CSD_ERR_NOMEM}}},
    };
    for (const Store &store : stores) {
        ASSERT_EQ(storeRecord(store.record, "Calibrator", "Monitor 1", store.samples), CSD_OK);
        for (const FaultCase &c : store.cases) {
            hostResetFaults();
            hostFailCall(c.call, c.nth, c.persist);
            Places out;
            EXPECT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), c.expected)
                << store.what << ": " << c.what;
            EXPECT_EQ(out.record, nullptr) << store.what << ": " << c.what;
        }
        hostResetFaults();
        Places read;
        ASSERT_EQ(CCSDGetInfo(&read.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
        EXPECT_EQ(hostCallCount(HOST_CALL_LREAD), std::string(store.what) == "small" ? 1 : 2);
    }
    ASSERT_EQ(storeRecord(pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ)), CSD_OK);
    // A reading is one open (or a check of the file the thread keeps open) and one read: no
    // seek for the size, and no close.
    hostResetFaults();
    Places read;
    ASSERT_EQ(CCSDGetInfo(&read.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    EXPECT_EQ(hostCallCount(HOST_CALL_CREATE_FILE), 1);
    EXPECT_EQ(hostCallCount(HOST_CALL_LREAD), 1);
    EXPECT_EQ(hostCallCount(HOST_CALL_LLSEEK), 0);
    EXPECT_EQ(hostCallCount(HOST_CALL_LCLOSE), 0);
    // On the host a denied open is final at once, with its cause: only Windows refuses one
    // for a moment (a file an update is replacing).
    hostResetFaults();
    hostFailCall(HOST_CALL_CREATE_FILE, 1, 0);
    Places out;
    EXPECT_EQ(CCSDGetInfo(&out.record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(hostCallCount(HOST_CALL_CREATE_FILE), 1);
    hostResetFaults();
}

// The descriptors of this process that hold the file at `path`.
std::vector<int> descriptorsOf(const std::string &path) {
    struct stat file;
    std::vector<int> found;
    if (stat(path.c_str(), &file) != 0) return found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat held;
        if (fstat(fd, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            found.push_back(fd);
    }
    return found;
}

std::string creatorNow() {
    char creator[256] = "";
    return CCSDGetInfo(nullptr, nullptr, creator, nullptr, nullptr, nullptr) == CSD_OK ? creator
                                                                                      : "(failed)";
}

// Each thread keeps the current file open between its readings, and reads through it only
// while the name still leads to that very file.
TEST_F(StoreTest, TheFileKeptOpenServesOnlyWhileItIsTheCurrentFile) {
    const CSDRecord record = pointsRecord(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ);
    ASSERT_EQ(storeRecord(record, "first", "d"), CSD_OK);
    EXPECT_EQ(creatorNow(), "first");
    const std::string current = windows.nativeFile(kCurrentStoreName + 1);
    ASSERT_EQ(descriptorsOf(current).size(), 1u) << "kept open";

    ASSERT_EQ(storeRecord(record, "second", "d"), CSD_OK);
    EXPECT_EQ(creatorNow(), "second") << "a file moved over the name";
    const std::vector<int> kept = descriptorsOf(current);
    ASSERT_EQ(kept.size(), 1u) << "the old file let go";

    // Someone else closes the kept descriptor and takes its number for another file: that
    // file is never read as the store, and its descriptor is not closed.
    const std::string other = windows.nativeFile("other");
    writeFile(other, "not a store\n");
    const int otherFd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(otherFd, 0);
    ASSERT_EQ(dup2(otherFd, kept[0]), kept[0]);
    close(otherFd);
    EXPECT_EQ(creatorNow(), "second");
    EXPECT_NE(fcntl(kept[0], F_GETFD), -1) << "the other file's descriptor was closed";
    close(kept[0]);

    // A link put at the name is not followed, even to the file kept open.
    const std::string moved = windows.nativeFile("moved");
    ASSERT_EQ(rename(current.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), current.c_str()), 0);
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
    ASSERT_EQ(unlink(current.c_str()), 0);

    // A thread's kept file is closed when the thread ends.
    ASSERT_EQ(storeRecord(record, "third", "d"), CSD_OK);
    EXPECT_EQ(creatorNow(), "third");
    std::string fromThread;
    size_t keptByThread = 0;
    std::thread reader([&] {
        fromThread = creatorNow();
        keptByThread = descriptorsOf(current).size();
    });
    reader.join();
    EXPECT_EQ(fromThread, "third");
    EXPECT_EQ(keptByThread, 2u) << "this thread's and the reader's";
    EXPECT_EQ(descriptorsOf(current).size(), 1u) << "the reader's closed with it";
}
#endif

}  // namespace
