#pragma once

// lendra-admin starts without the GUI libraries: the commands that paint
// pages (labels, cards, overdue --notices, withdraw and stocktake with its
// report) and the usage text belong to lendra-admin-pages, the same program
// with everything linked, which lendra-admin runs in its own place.
namespace pages {

// Whether this command line is lendra-admin-pages' to run.
bool handsOff(int argc, char** argv);

// Replaces this process with lendra-admin-pages beside it, given the same
// arguments byte for byte; returns (2, with a message) only when it cannot.
int handOff();

} // namespace pages
