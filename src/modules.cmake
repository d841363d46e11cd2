# The station's modules, one static library each, depending one way only:
#   app -> ui -> (web, access, print -> catalogue, picture) -> files;  app, ui -> host
# (ui: the windows, the photo canvas and the message box; host: the platform only (desktop keys,
# the display profile's bytes, the process and the shell), on Qt alone; catalogue: the station's
# model and its settings file, no widgets; print: the choice's sheet on the studio's printer;
# picture: the decode pipeline; web: the exchanges, handed their addresses; files: the platform
# file layer. app hands the display profile from host to picture.)
# selvana_add_modules(<suffix> [compile options...]) makes the whole set; the normal build makes
# it without a suffix, the fuzz build its own instrumented set ("_fuzz").

# Warnings, and the sanitizers of a SELVANA_SANITIZE build, for one target of ours.
function(selvana_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SELVANA_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

function(selvana_add_modules suffix)
  set(extra_options ${ARGN})
  set(top ${CMAKE_SOURCE_DIR}/src)

  # A library: its sources relative to src/, the modules and libraries it builds on.
  function(selvana_module name)
    cmake_parse_arguments(PARSE_ARGV 1 module "" "" "SOURCES;PUBLIC;PRIVATE")
    list(TRANSFORM module_SOURCES PREPEND ${top}/)
    add_library(${name}${suffix} STATIC ${module_SOURCES})
    set_target_properties(${name}${suffix} PROPERTIES AUTOMOC ON)
    target_include_directories(${name}${suffix} PUBLIC ${top})
    set(public)
    foreach(library ${module_PUBLIC})
      if(library MATCHES "^selvana_")
        list(APPEND public ${library}${suffix})
      else()
        list(APPEND public ${library})
      endif()
    endforeach()
    target_link_libraries(${name}${suffix} PUBLIC ${public} PRIVATE ${module_PRIVATE})
    selvana_target_options(${name}${suffix})
    if(extra_options)
      target_compile_options(${name}${suffix} PRIVATE ${extra_options})
    endif()
  endfunction()

  selvana_module(selvana_files
    SOURCES files/codepage.cpp files/codepage.h files/copy_file.cpp files/copy_file.h
      files/durable_write.cpp files/durable_write.h
      files/file_descriptor.cpp files/file_descriptor.h files/file_search.cpp
      files/files.cpp files/files.h files/folder_beneath.cpp files/folder_beneath.h
      files/ini_file.cpp files/ini_file.h files/name_claim.cpp files/name_claim.h
      files/place_file.cpp files/text_display.cpp files/text_display.h
      files/whole_file.cpp files/whole_file.h
    PUBLIC Qt6::Core)

  selvana_module(selvana_picture
    SOURCES picture/colour_management.cpp picture/colour_management.h
      picture/exif_orientation.h picture/full_resolution_photo.cpp
      picture/full_resolution_photo.h picture/jpeg_dc_decoder.cpp picture/jpeg_dc_decoder.h
      picture/jpeg_decoder.cpp picture/jpeg_decoder.h
      picture/picture_cache.cpp picture/picture_cache.h picture/picture_decode.cpp
      picture/picture_decode.h picture/picture_region.cpp picture/picture_region.h
      picture/scaler_kernels.h picture/thumbnail_loader.cpp picture/thumbnail_loader.h
      picture/thumbnail_maker.cpp picture/thumbnail_maker.h
      picture/thumbnail_store.cpp picture/thumbnail_store.h picture/turned_blocks.h
      picture/capture_time.cpp picture/capture_time.h picture/look_alike_groups.cpp
      picture/look_alike_groups.h picture/look_alike_grouper.cpp picture/look_alike_grouper.h
      picture/picture_sharpness.cpp picture/picture_sharpness.h
      picture/lowest_priority.cpp picture/lowest_priority.h
    PUBLIC Qt6::Gui selvana_files
    PRIVATE PkgConfig::JPEG PkgConfig::LCMS2 PkgConfig::EXIF)

  # The platform back-end of the desktop keys and the display profile: X11, or none (the keys
  # are then caught inside the application's windows, which every build can do).
  set(platform_sources)
  set(platform_libraries)
  if(SELVANA_WITH_X11)
    set(platform_sources host/x11/desktop_screen.cpp host/x11/display_profile.cpp
      host/x11/station_display.cpp host/x11/x11_key_grab.cpp host/x11/window_to_front.cpp)
    set(platform_libraries PkgConfig::XCB)
  else()
    set(platform_sources host/fallback/no_x11.cpp)
  endif()
  selvana_module(selvana_host
    SOURCES host/desktop_key_grab.h host/display_profile.h host/global_hotkeys.cpp
      host/global_hotkeys.h host/screen_scale.cpp host/screen_scale.h host/station_display.h
      host/station_keys.h
      host/station_process.cpp host/station_process.h host/window_to_front.h
      host/fallback/application_key_catch.cpp host/fallback/application_key_catch.h
      ${platform_sources}
    PUBLIC Qt6::Widgets
    PRIVATE ${platform_libraries})

  selvana_module(selvana_web
    SOURCES web/exchange_record.cpp web/exchange_record.h web/exchange_request.cpp
      web/exchange_request.h web/fetch_url.cpp web/fetch_url.h web/memory_stream.cpp
      web/memory_stream.h web/run_exchange.cpp web/run_exchange.h web/text_conversions.cpp
      web/text_conversions.h web/url_text.cpp web/url_text.h web/web_workers.cpp
      web/web_workers.h
    PUBLIC Qt6::Core selvana_files
    PRIVATE CURL::libcurl PkgConfig::OPENCC)

  selvana_module(selvana_access
    SOURCES access/password_cipher.cpp access/password_cipher.h access/password_file.cpp
      access/password_file.h
    PUBLIC selvana_files)

  selvana_module(selvana_catalogue
    SOURCES catalogue/customer_choices.cpp catalogue/customer_choices.h
      catalogue/natural_order.cpp catalogue/natural_order.h
      catalogue/photo_catalogue.cpp catalogue/photo_catalogue.h catalogue/pick_record.cpp
      catalogue/pick_record.h
      catalogue/station_session.cpp catalogue/station_session.h
      catalogue/undo_history.cpp catalogue/undo_history.h
      catalogue/shortlist.cpp catalogue/shortlist.h
      catalogue/package_count.cpp catalogue/package_count.h
      catalogue/choice_sheet.cpp catalogue/choice_sheet.h
      catalogue/choice_lock.cpp catalogue/choice_lock.h
      catalogue/settings.cpp catalogue/settings.h
    PUBLIC Qt6::Core selvana_files)

  # The confirmed choice's sheet on the studio's printer (Qt's print support over CUPS).
  selvana_module(selvana_print
    SOURCES print/sheet_printer.cpp print/sheet_printer.h
    PUBLIC Qt6::Gui selvana_catalogue
    PRIVATE Qt6::PrintSupport)

  selvana_module(selvana_ui
    SOURCES ui/command_hotkeys.cpp ui/command_hotkeys.h ui/control_placing.cpp
      ui/control_placing.h ui/station_services.cpp ui/station_services.h ui/login_window.cpp
      ui/login_window.h ui/login_window_controls.h ui/main_window.cpp ui/main_window.h
      ui/main_window_controls.h ui/message_box.cpp ui/message_box.h ui/password_window.cpp
      ui/password_window.h ui/password_window_controls.h ui/prompt_window_controls.h
      ui/startup.cpp ui/startup.h ui/station_commands.cpp ui/station_commands.h
      ui/station_dialog.cpp ui/station_dialog.h ui/station_view.h ui/window_controls.cpp
      ui/window_controls.h
      ui/main_window_guard.cpp ui/main_window_guard.h ui/staff_prompts.cpp ui/staff_prompts.h
      ui/canvas/canvas_pictures.cpp ui/canvas/canvas_pictures.h
      ui/canvas/photo_canvas.cpp ui/canvas/photo_canvas.h
      ui/overview/overview_grid.cpp ui/overview/overview_grid.h
      ui/overview/overview_grid_accessible.cpp ui/overview/overview_grid_accessible.h
      ui/overview/overview_view.cpp ui/overview/overview_view.h
      ui/compare/compare_view.cpp ui/compare/compare_view.h
      ui/canvas/mark_heart.cpp ui/canvas/mark_heart.h
      ui/review/review_view.cpp ui/review/review_view.h
      ui/help/help_view.cpp ui/help/help_view.h
      ui/group/group_view.cpp ui/group/group_view.h
    PUBLIC selvana_host selvana_picture selvana_catalogue selvana_access selvana_web selvana_files
      selvana_print)

  selvana_module(selvana_app
    SOURCES app/program_start.cpp app/program_start.h
    PUBLIC selvana_ui selvana_host selvana_picture selvana_catalogue selvana_web selvana_files)
endfunction()
