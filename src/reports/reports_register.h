/*
 * Declares the call that registers the reports window by name.
 */
#pragma once
void register_reports_screens();
