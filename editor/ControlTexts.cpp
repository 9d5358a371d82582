#include "editor/RasterComponent.h"

juce::String RasterComponent::textFromValueForControl (int, double value) { return juce::String (value); }
double RasterComponent::valueFromTextForControl (int, const juce::String& text) { return text.getDoubleValue(); }
juce::String RasterComponent::noteNameFromValue (double) { return {}; }
double RasterComponent::logFrom0To1 (double s, double e, double p) { return s + (e - s) * p; }
double RasterComponent::logTo0To1 (double s, double e, double v) { return (v - s) / (e - s); }
double RasterComponent::snapToWholeValue (double, double, double v) { return v; }
