// A vehicle's engine sound through the audio engine's vehicle-sound plug-in.
#include "Game/Racing/GameVehicleSound.h"

#include "aulo/vs/VehicleSounds.h"

namespace gamevehiclesound {

// Every vehicle sound is made and destroyed on the main thread.
int32_t sLiveCount = 0;

}  // namespace gamevehiclesound

GameVehicleSound::GameVehicleSound(const char* packageFile, const char* configuration)
    : m_plugin(std::make_unique<aulo::vs::VehicleSounds>())
{
    // No 3D blocks and no load options: the package is read from its file
    // and nothing is handed over preloaded.
    m_ready = m_plugin->Init(packageFile, configuration);
    ++gamevehiclesound::sLiveCount;
}

GameVehicleSound::~GameVehicleSound()
{
    // The plug-in stops its update thread before the buffers it reads from
    // are released.
    m_plugin.reset();
    const int32_t before = gamevehiclesound::sLiveCount--;
    if (before == 1) {
        aulo::vs::VehicleSounds::ReleaseSharedResources();
    }
}

void GameVehicleSound::Start()
{
    m_plugin->Start(true);
    aulo::vs::VehicleSounds::SetGlobalFlag(1);
}

void GameVehicleSound::Stop()
{
    m_plugin->Stop();
}

void GameVehicleSound::Pause()
{
    m_plugin->Pause();
}

void GameVehicleSound::Resume()
{
    m_plugin->Resume();
}

void GameVehicleSound::SetVolume(float volume)
{
    m_plugin->SetVolume(volume);
}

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

void GameVehicleSound::SetEngineInputs(const VehicleEngineInputs& inputs)
{
    m_plugin->SetEngineInputs(inputs);
}

int32_t GameVehicleSound::GetState() const
{
    return m_plugin->GetState();
}

int32_t GameVehicleSound::GetLiveCount()
{
    return gamevehiclesound::sLiveCount;
}
