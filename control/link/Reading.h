#pragma once

// One measurement as the sensor reports it, in the sensor's own units.
struct Reading {
    float concentration = 0.0f;  // oxygen concentration, µM
    float saturation = 0.0f;     // oxygen saturation, %
    float temperature = 0.0f;    // °C
};
