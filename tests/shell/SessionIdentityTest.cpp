// The status bar names the user and the policies in force, read from the policy condition the
// login or the policy choice wrote.

#include "shell/SessionIdentity.h"

#include <gtest/gtest.h>

using qd::shell::SessionIdentity;

namespace {

TEST(SessionIdentityTest, NamesTheUserAndThePoliciesInForce) {
    const struct {
        QString name;
        QString condition;
        QString expected;
    } cases[] = {
        {"customer10", "(g.polno in ('P1001','P1002'))", "customer10  |  Policies P1001, P1002"},
        {"staff998", "(g.polno='P7')", "staff998  |  Policy P7"},
        {"staff998", "(G.POLNO IN ( 'A''B' , 'C' ))", "staff998  |  Policies A'B, C"},
        {"staff998", "", "staff998  |  All policies"},
        {"staff998", "  ", "staff998  |  All policies"},
        {"x", "(g.polno in ('1','2','3','4','5','6'))", "x  |  Policies 1, 2, 3, 4 and 2 more"},
        // Another form names no policy; it is still said that a filter is in force.
        {"x", "(g.clientid=4)", "x  |  Policy filter"},
        {"x", "(g.polno in ('P1')) or 1=1", "x  |  Policy filter"},
        {"", "(g.polno='P7')", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionIdentity::text(c.name, c.condition), c.expected)
            << c.condition.toStdString();
}

} // namespace
