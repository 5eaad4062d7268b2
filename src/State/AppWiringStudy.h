#pragma once
// The study tools glue: the study generation service reads the selected language model of
// `AppState`.

class AppState;

void wireStudy(AppState& state);
