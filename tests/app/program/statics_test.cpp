// The program's static objects: libcurl's global state first, then the
// application object, then every place of the toolkit's list in its order.
// This test program links the program's statics and the toolkit as the
// client does.
#include "toolkit/libs/base/statics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/program/programstatics.h"
#include "app/ui/korvelconnectapp.h"
#include "platform/winapp.h"

using namespace p2ptoolkit;

TEST(ProgramStatics, AreBuiltInTheOrderOfTheList) {
    std::vector<std::string> built;
    for (uint32_t i = 0; i < staticsTraceSize(); ++i) {
        const std::string event = staticsTrace(i);
        ASSERT_EQ(event[0], '+') << "nothing is destroyed before the program ends: " << event;
        built.push_back(event.substr(1));
    }
    ASSERT_GE(built.size(), 2u);
    EXPECT_EQ(built[0], "curlGlobal");
    EXPECT_EQ(built[1], "application");
    // In the order of the list (a place may hold several objects).
    int last = 0;
    for (const std::string& name : built) {
        int place = 0;
        for (int k = 1; k < static_cast<int>(StaticOrder::count); ++k) {
            if (name == staticName(static_cast<StaticOrder>(k))) place = k;
        }
        ASSERT_NE(place, 0) << name;
        EXPECT_GE(place, last) << name << " out of order";
        last = place;
    }
    // The places of the toolkit that every program has.
    for (const char* name : {"blockPool", "threadManager", "mapThread", "synchroThread", "console"}) {
        EXPECT_NE(std::find(built.begin(), built.end(), name), built.end()) << name;
    }
}

TEST(ProgramStatics, TheApplicationObjectIsTheProcesssApplication) {
    ASSERT_NE(korvelconnect::theApp, nullptr);
    EXPECT_EQ(p2ptoolkit::platform::AfxGetApp(), korvelconnect::theApp);
}
