#pragma once

// Every name in the neighbour plug-in's tables begins with this, so that a
// test can tell them from this plug-in's names wherever they turn up.
#define NEIGHBOUR_NAME_MARK "邻居的"
