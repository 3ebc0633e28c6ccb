#pragma once
// Short vibrations of the device, as an application service: a light one for a tap, a firmer one for
// a purchase, a long one for a level won. The front end gives it the device's motor where there is one;
// without a motor every pulse goes nowhere.
#include <memory>

namespace engine {

class Application;

enum class HapticPulse { Tap, Purchase, LevelWin };

// How strong (0..1) and how long a pulse runs on the motor.
struct HapticShape {
    float strength = 0.0f;
    int milliseconds = 0;
};
HapticShape ShapeOf(HapticPulse pulse);

// A device's motor: plays one pulse and returns at once.
class HapticMotor {
public:
    virtual ~HapticMotor();
    virtual void Play(HapticPulse pulse, HapticShape shape) = 0;
};

class Haptics {
public:
    explicit Haptics(Application& application);
    ~Haptics();
    Haptics(const Haptics&) = delete;
    Haptics& operator=(const Haptics&) = delete;

    // Null takes the motor away (its window closed).
    void SetMotor(std::unique_ptr<HapticMotor> motor);
    bool HasMotor() const { return _motor != nullptr; }
    void Pulse(HapticPulse pulse);

private:
    std::unique_ptr<HapticMotor> _motor;
};

}  // namespace engine
