#pragma once

void RegisterCorvidLogWriterBindings();
