#pragma once
// The notice card, built last in each scene so that it draws over everything and takes the tap
// first.

#include "platform/engine/object.h"
#include "platform/engine/scene.h"

class NoticeBox;

namespace scenes {
NoticeBox* BuildNotice(engine::Scene& scene, engine::GameObject* canvas);
}
