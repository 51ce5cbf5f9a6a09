#pragma once

#include <functional>

namespace varnix::testsupport {

// Puts every shared record and global the tests touch back to its start value,
// so that a test finds what a fresh process would and leaves nothing behind for
// the next one in the same process: the lens's working and factory-default
// settings, the adapter's and the lens's information records and model
// information, the network interface's shared instance, test server and path
// globals, and the timing record; plus what the layers above add (the Qt tests'
// main adds the start-up results, the installed translations and modal answers
// whose window never came).
void resetSharedState();

// One more reset for resetSharedState (a test main, before the tests run).
void addSharedStateReset(std::function<void()> reset);

// Runs resetSharedState before and after every test of the binary (the test
// mains call it once, after InitGoogleTest).
void guardEveryTest();

}  // namespace varnix::testsupport
