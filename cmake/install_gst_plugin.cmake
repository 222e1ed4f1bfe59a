# SPDX-License-Identifier: BSD-2-Clause
# Install-time part of the GStreamer plugin's installation (run by `cmake --install`).
# GStreamer loads plugins from its own pluginsdir (and GST_PLUGIN_PATH) only, and the
# prefix may still change here (`cmake --install --prefix`), so the folder is chosen
# now: GStreamer's pluginsdir when installing into GStreamer's own prefix, else the
# library folder's gstreamer-1.0.
# In: DIFKIT_GST_PLUGIN_FILE, DIFKIT_GST_PREFIX and DIFKIT_GST_PLUGINSDIR (pkg-config's
# prefix and pluginsdir of gstreamer-1.0), DIFKIT_GST_LIBDIR (the library folder),
# DIFKIT_GST_STRIP (for `cmake --install --strip`).

# Both prefixes compared without "." / ".." steps or trailing slashes.
function(difkit_normal_prefix out path)
  cmake_path(SET path NORMALIZE "${path}")
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

difkit_normal_prefix(difkit_prefix "${CMAKE_INSTALL_PREFIX}")
difkit_normal_prefix(difkit_gst_prefix "${DIFKIT_GST_PREFIX}")
if(NOT DIFKIT_GST_PREFIX STREQUAL "" AND NOT DIFKIT_GST_PLUGINSDIR STREQUAL ""
   AND difkit_prefix STREQUAL difkit_gst_prefix)
  set(difkit_gst_dir "${DIFKIT_GST_PLUGINSDIR}")
elseif(IS_ABSOLUTE "${DIFKIT_GST_LIBDIR}")
  set(difkit_gst_dir "${DIFKIT_GST_LIBDIR}/gstreamer-1.0")
else()
  set(difkit_gst_dir "${CMAKE_INSTALL_PREFIX}/${DIFKIT_GST_LIBDIR}/gstreamer-1.0")
endif()
file(INSTALL DESTINATION "${difkit_gst_dir}" TYPE MODULE FILES "${DIFKIT_GST_PLUGIN_FILE}")
if(CMAKE_INSTALL_DO_STRIP AND DIFKIT_GST_STRIP)
  get_filename_component(difkit_gst_name "${DIFKIT_GST_PLUGIN_FILE}" NAME)
  execute_process(COMMAND "${DIFKIT_GST_STRIP}" "$ENV{DESTDIR}${difkit_gst_dir}/${difkit_gst_name}")
endif()
