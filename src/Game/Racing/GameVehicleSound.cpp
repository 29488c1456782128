// A vehicle's engine sound through the audio engine's vehicle-sound plug-in.
#include "Game/Racing/GameVehicleSound.h"

#include "aulo/vs/VehicleSounds.h"

namespace gamevehiclesound {

int32_t sLiveCount = 0;

}  // namespace gamevehiclesound

GameVehicleSound::GameVehicleSound(const char* /*packageFile*/, const char* /*configuration*/)
{
    ++gamevehiclesound::sLiveCount;
}

GameVehicleSound::~GameVehicleSound()
{
    --gamevehiclesound::sLiveCount;
}

void GameVehicleSound::Start() {}
void GameVehicleSound::Stop() {}
void GameVehicleSound::Pause() {}
void GameVehicleSound::Resume() {}
void GameVehicleSound::SetVolume(float /*volume*/) {}

const std::string& GameVehicleSound::GetTypeName() const
{
    static const std::string name = "GameVehicleSound";
    return name;
}

aulo::MinibusDataGeneratorInterface* GameVehicleSound::GetDataGenerator()
{
    return m_plugin.get();
}

void GameVehicleSound::SetVolumeAndStore(float volume)
{
    m_volume = volume;
    SetVolume(volume);
}

void GameVehicleSound::SetEngineInputs(const VehicleEngineInputs& /*inputs*/) {}

int32_t GameVehicleSound::GetState() const
{
    return aulo::vs::VehicleSounds::kNoPlugin;
}

int32_t GameVehicleSound::GetLiveCount()
{
    return gamevehiclesound::sLiveCount;
}
