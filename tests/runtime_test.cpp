// The library's entry routine and the format version helper.
#include <gtest/gtest.h>

#include "huereg.h"
#include "runtime/block_forwarders.h"
#include "runtime/library_entry.h"
#include "store/change_message.h"

namespace {

TEST(FormatVersion, GivesTheStoreFormatsVersion) {
    double version = 0;
    EXPECT_EQ(getCSDFormatVersion(&version), CSD_OK);
    EXPECT_EQ(version, 0.006);
    // A null place for the version is accepted and still gives success.
    EXPECT_EQ(getCSDFormatVersion(nullptr), CSD_OK);
}

TEST(LibraryEntry, RegistersOnEveryNotificationAndRefusesAnUnpairedDetach) {
    ASSERT_EQ(libraryEntry(nullptr, kProcessAttach, nullptr), TRUE);
    const uint32_t number = changeMessageNumber;
    // Registering the same name again gives the same number, so equality shows the attach
    // registered this very name.
    EXPECT_EQ(number, RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME));
    // Zero means a failed registration; two failures would pass the comparison above.
    EXPECT_NE(number, 0u);
    EXPECT_EQ(libraryEntry(nullptr, kThreadAttach, nullptr), TRUE);
    EXPECT_EQ(libraryEntry(nullptr, kThreadDetach, nullptr), TRUE);
    EXPECT_EQ(changeMessageNumber, number);
    EXPECT_EQ(libraryEntry(nullptr, kProcessDetach, nullptr), TRUE);
    // Detaches now outnumber attaches unless another test attached too.
    while (libraryEntry(nullptr, kProcessDetach, nullptr) == TRUE) {
    }
    // The loop has already ended on one refusal, so this checks that a repeated unpaired detach is
    // refused as well.
    EXPECT_EQ(libraryEntry(nullptr, kProcessDetach, nullptr), FALSE);
    EXPECT_EQ(libraryEntry(nullptr, kProcessAttach, nullptr), TRUE);  // leave it loaded
}

}  // namespace
