/*
 * Runs a table of typed entries through PasswordChange::checkEntries, which needs no server, and
 * compares the verdict for each row.
 */
#include "session/PasswordChange.h"

#include <gtest/gtest.h>

using qd::session::PasswordChange;
using Entry = PasswordChange::Entry;

TEST(PasswordChange, EntryChecksBeforeAnythingIsSent) {
    // An empty old password counts as a mismatch. The new pair is compared without trimming, so
    // "n3w-Pass" and "n3w-Pass " differ.
    const struct {
        const char* old;
        const char* login;
        const char* new1;
        const char* new2;
        Entry expected;
    } cases[] = {
        {"Secret-1", "Secret-1", "n3w-Pass", "n3w-Pass", Entry::Ok},
        {"sEcReT-1", "Secret-1", "n3w-Pass", "n3w-Pass", Entry::Ok}, // old: case does not matter
        {"Secret-2", "Secret-1", "n3w-Pass", "n3w-Pass", Entry::OldMismatch},
        {"", "Secret-1", "n3w-Pass", "n3w-Pass", Entry::OldMismatch},
        {"Secret-1", "Secret-1", "n3w-Pass", "N3W-PASS", Entry::NewMismatch}, // new: exact
        {"Secret-1", "Secret-1", "n3w-Pass", "n3w-Pass ", Entry::NewMismatch},
        {"Secret-2", "Secret-1", "a", "b", Entry::OldMismatch}, // the old one is checked first
    };
    for (const auto& c : cases) {
        // Leaves out the login password, since it is "Secret-1" in each row.
        SCOPED_TRACE(std::string(c.old) + " / " + c.new1 + " / " + c.new2);
        EXPECT_EQ(
            PasswordChange::checkEntries(QString::fromLatin1(c.old), QString::fromLatin1(c.login),
                                         QString::fromLatin1(c.new1), QString::fromLatin1(c.new2)),
            c.expected);
    }
}
