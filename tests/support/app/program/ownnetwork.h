// Runs a test inside a network namespace of its own, so that the fixed
// port of the control channel (127.0.0.1:9192) and everything the test
// starts (clients, fake portal, logger listener, callers) never meet
// anything else on the machine.
//
// The test body begins with P2P_IN_OWN_NETWORK(). The first time through,
// the test program runs itself again for this one test under
//   unshare -n sh -c 'ip link set lo up && exec "$0" "$@"'
// and reports that run's outcome; inside, the body goes on. The test is
// skipped, saying why, when network namespaces cannot be made here.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace p2ptoolkit::test {

struct OwnNetwork {
    enum Kind { Inside, RanInChild, Skipped, Unavailable } kind = Inside;
    bool passed = false;
    std::string output;  // the child run's output, or why it could not run
};

OwnNetwork ownNetwork();

// True inside a namespace made by ownNetwork().
bool insideOwnNetwork();

}  // namespace p2ptoolkit::test

#define P2P_IN_OWN_NETWORK()                                                                   \
    do {                                                                                       \
        const ::p2ptoolkit::test::OwnNetwork p2pNet = ::p2ptoolkit::test::ownNetwork();        \
        if (p2pNet.kind == ::p2ptoolkit::test::OwnNetwork::Unavailable) {                      \
            GTEST_SKIP() << "no network namespace of its own: " << p2pNet.output;              \
        }                                                                                      \
        if (p2pNet.kind == ::p2ptoolkit::test::OwnNetwork::Skipped) {                          \
            GTEST_SKIP() << p2pNet.output;                                                     \
        }                                                                                      \
        if (p2pNet.kind == ::p2ptoolkit::test::OwnNetwork::RanInChild) {                       \
            if (!p2pNet.passed) ADD_FAILURE() << "inside its own network:\n" << p2pNet.output; \
            return;                                                                            \
        }                                                                                      \
    } while (0)
