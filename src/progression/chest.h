#pragma once
// On every chest model: the owned or locked look, the fade handshake and the opening event.

#include <array>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

class GameManager;
class MenuManager;

// The look of a model part (the engine's material, as far as the game cares).
struct Material {
  engine::Color body;
  engine::Color trim;
};

class Chest : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Chest"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  std::array<Material, 2> material{};
  engine::GameObject* box = nullptr;
  engine::GameObject* cover = nullptr;
  bool unlocked = false;

  void Awake() override;
  void Faded();
  void Open();

 private:
  GameManager* gameManager = nullptr;
  MenuManager* menuManager = nullptr;
};

// The renderer of a model part: the material it shows, mapped onto the part's images.
class ModelRenderer : public engine::Component {
 public:
  std::string_view TypeName() const override { return "ModelRenderer"; }
  const Material& material() const { return material_; }
  void SetMaterial(const Material& m);
  std::vector<engine::Image*> bodyImages;
  std::vector<engine::Image*> trimImages;

 private:
  Material material_{};
};
