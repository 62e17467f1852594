// An RGBA colour as a plain stored value; kept for the stored-record family, nothing in the game uses it.
#pragma once

struct SerializableColor {
  float R = 0.f;
  float G = 0.f;
  float B = 0.f;
  float A = 0.f;

  SerializableColor() = default;
  SerializableColor(float r, float g, float b, float a) : R(r), G(g), B(b), A(a) {}
};
