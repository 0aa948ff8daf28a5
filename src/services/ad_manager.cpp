#include "services/ad_manager.h"

bool AdManager::VideoIsReady() const { return false; }
void AdManager::ShowRewardedVideo(int) {}
void AdManager::VisitFields(engine::FieldVisitor& v) const { v("videoReady", VideoIsReady()); }
