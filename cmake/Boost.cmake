# Boost's headers (Beast, Asio) as the target Boost::headers. The Windows
# edition cannot have /usr/include on its path, whose glibc headers break the
# cross build: it sees a folder that holds only a link to Debian's Boost.
if(TARGET Boost::headers)
  return()
endif()
if(NOT WIN32)
  find_package(Boost 1.74 REQUIRED)
  return()
endif()
set(BOOST_SOURCE /usr/include/boost CACHE PATH "Debian's Boost headers")
if(NOT EXISTS ${BOOST_SOURCE}/beast.hpp)
  message(FATAL_ERROR "Boost's headers are missing (scripts/install-deps.sh)")
endif()
set(view ${PROJECT_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${view})
if(NOT EXISTS ${view}/boost)
  file(CREATE_LINK ${BOOST_SOURCE} ${view}/boost SYMBOLIC)
endif()
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${view}
                                                INTERFACE_INCLUDE_DIRECTORIES ${view})
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
