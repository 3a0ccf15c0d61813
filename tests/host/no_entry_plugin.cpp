// A shared library that loads but is no plug-in: it lacks get_providers.
extern "C" int qzd470_not_a_plugin() { return 0; }
