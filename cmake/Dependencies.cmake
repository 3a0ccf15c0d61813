# The libraries the plug-in is compiled against and the host links. Found
# as single header folders and libraries, so that a cross build can point
# at the target's copies without taking in the build machine's headers.

find_path(JSONCPP_INCLUDE_DIR json/json.h PATH_SUFFIXES jsoncpp REQUIRED)
find_library(JSONCPP_LIBRARY NAMES jsoncpp libjsoncpp.so.25 REQUIRED)
find_path(YAML_CPP_INCLUDE_DIR yaml-cpp/yaml.h REQUIRED)
find_library(YAML_CPP_LIBRARY NAMES yaml-cpp libyaml-cpp.so.0.7 REQUIRED)
find_path(BOOST_INCLUDE_DIR boost/property_tree/ini_parser.hpp REQUIRED)

set(QZD470_DEPENDENCY_INCLUDES ${JSONCPP_INCLUDE_DIR} ${YAML_CPP_INCLUDE_DIR} ${BOOST_INCLUDE_DIR})
list(REMOVE_DUPLICATES QZD470_DEPENDENCY_INCLUDES)
set(QZD470_HOST_LIBRARIES ${JSONCPP_LIBRARY} ${YAML_CPP_LIBRARY} ${CMAKE_DL_LIBS})

# The host programs' Modbus RTU line, master and slave; never the plug-in's.
find_path(MODBUS_INCLUDE_DIR modbus.h PATH_SUFFIXES modbus REQUIRED)
find_library(MODBUS_LIBRARY NAMES modbus REQUIRED)

# The host programs' command lines; never the plug-in's.
find_library(BOOST_PROGRAM_OPTIONS_LIBRARY NAMES boost_program_options REQUIRED)
