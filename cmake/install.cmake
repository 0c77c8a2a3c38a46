# Install rules: the shared library with its soname and development links, the
# public header, the pkg-config file, the udev rule and the host plug-in's
# dialog description. Tests, benchmarks, the simulator and the launcher have no
# install rules and are never installed.
#
#   cmake --install build [--prefix DIR]      (DESTDIR=... stages the files)

# Debian keeps every architecture's libraries in its multiarch directory,
# whatever the prefix (/usr/local/lib/<arch> is in the loader's and pkg-config's
# default paths); GNUInstallDirs does so only for /usr. Without this a 32-bit
# and a 64-bit installation into /usr/local would overwrite each other.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS "/etc/debian_version")
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
    "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})")
endif()
include(GNUInstallDirs)

# Controller firmware files (images of the USB 2.0 cameras and the EEPROM
# loader). The project installs none: they are the user's to supply
# (README.md). The library looks for them in <DATADIR>/ekrcamera2/firmware
# below the prefix it is installed under: it finds its own file at run time and
# goes up from <LIBDIR>, so that the prefix given when installing
# ("cmake --install --prefix", and DESTDIR) counts, not only the one given
# here (core/FirmwareFiles.cpp). An absolute EKR_FIRMWARE_DIR fixes the
# directory instead; so do an absolute LIBDIR or DATADIR, which do not move
# with the prefix either.
set(EKR_FIRMWARE_DIR_OLD_DOC "Default directory of the controller firmware files")
get_property(doc CACHE EKR_FIRMWARE_DIR PROPERTY HELPSTRING)
if(doc STREQUAL EKR_FIRMWARE_DIR_OLD_DOC AND
   EKR_FIRMWARE_DIR STREQUAL "${CMAKE_INSTALL_FULL_DATADIR}/ekrcamera2/firmware")
  # A build tree configured when the default was written into the cache as a
  # fixed directory: that value was not chosen, and is taken as not given.
  set_property(CACHE EKR_FIRMWARE_DIR PROPERTY VALUE "")
endif()
set(EKR_FIRMWARE_DIR "" CACHE PATH
  "Directory of the controller firmware files, absolute (empty: share/ekrcamera2/firmware below the prefix the library is installed under)")
set_property(CACHE EKR_FIRMWARE_DIR PROPERTY HELPSTRING
  "Directory of the controller firmware files, absolute (empty: share/ekrcamera2/firmware below the prefix the library is installed under)")
if(EKR_FIRMWARE_DIR)
  if(NOT IS_ABSOLUTE "${EKR_FIRMWARE_DIR}")
    message(FATAL_ERROR "EKR_FIRMWARE_DIR must be an absolute directory: ${EKR_FIRMWARE_DIR}")
  endif()
  set(EKR_FIRMWARE_DEFINITIONS "EKR_FIRMWARE_DIR=\"${EKR_FIRMWARE_DIR}\"")
elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
  set(EKR_FIRMWARE_DEFINITIONS "EKR_FIRMWARE_DIR=\"${CMAKE_INSTALL_FULL_DATADIR}/ekrcamera2/firmware\"")
else()
  string(REGEX REPLACE "/+$" "" libdir "${CMAKE_INSTALL_LIBDIR}")
  set(EKR_FIRMWARE_DEFINITIONS
    "EKR_INSTALL_LIBDIR=\"${libdir}\""
    "EKR_FIRMWARE_SUBDIR=\"${CMAKE_INSTALL_DATADIR}/ekrcamera2/firmware\""
    "EKR_FIRMWARE_DEFAULT_DIR=\"${CMAKE_INSTALL_FULL_DATADIR}/ekrcamera2/firmware\"")
endif()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/core/FirmwareFiles.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ${EKR_FIRMWARE_DEFINITIONS})

# Directories made by the installation are not writable by group or others,
# whatever the installing user's umask (the udev rules directory is read by root).
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# udev reads rules from <prefix>/lib/udev/rules.d for the prefixes /usr and
# /usr/local; packagers of other layouts give their own (relative or absolute).
set(EKR_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Directory of the udev rule, relative to the installation prefix or absolute")

install(TARGETS EKRCamera2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/EKRCamera2.h TYPE INCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-ekr-cameras.rules DESTINATION ${EKR_UDEV_RULES_DIR})

# pkg-config file. The prefix is written when installing, so that
# "cmake --install --prefix" yields a file that points at where the files went.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(EKR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(EKR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(EKR_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ekrcamera2.pc.in ${PROJECT_BINARY_DIR}/ekrcamera2.pc.in @ONLY)
install(CODE "configure_file([[${PROJECT_BINARY_DIR}/ekrcamera2.pc.in]] [[${PROJECT_BINARY_DIR}/ekrcamera2.pc]] @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/ekrcamera2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Host plug-in: it lives in the library itself; x2/install.cmake installs its
# settings dialog's description (EKR.ui) into <DATADIR>/ekrcamera2.
# scripts/check-install lists every installed file: a file added here is added
# there too.
include(${PROJECT_SOURCE_DIR}/x2/install.cmake)
