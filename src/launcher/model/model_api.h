#pragma once
// Everything the launcher's pages and window entry use of the model: the
// record and its types, and every launcher_model_* operation.

#include "launcher/model/audio_system_settings.h"
#include "launcher/model/binding_capture.h"
#include "launcher/model/bios_select.h"
#include "launcher/model/display_settings.h"
#include "launcher/model/input_sources.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/media_options.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_init.h"
#include "launcher/model/password.h"
#include "launcher/model/peripherals.h"
#include "launcher/model/prep_job.h"
#include "launcher/model/renderer_settings.h"
#include "launcher/model/rom_patch_ops.h"
#include "launcher/model/rom_select.h"
#include "launcher/model/save_import.h"
#include "launcher/model/setup_gate.h"
#include "launcher/model/sidecars.h"
#include "launcher/model/view_mode.h"
