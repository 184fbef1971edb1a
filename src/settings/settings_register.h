/*
 * Declares the call that registers the settings window by name.
 */
#pragma once
void register_settings_screens();
