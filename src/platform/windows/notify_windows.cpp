// Windows toasts through the Windows Runtime's toast notification manager, under the
// program's application identity. The SDK's projection headers are not part of MinGW-w64,
// so the few interfaces used are declared here from their published ABI.
#include <windows.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>

#include <string>

#include "platform/notify.h"
#include "platform/platform.h"
#include "platform/toast_xml.h"
#include "platform/windows/com_scope.h"
#include "platform/windows/win32_text.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct IXmlDocumentIO : IInspectable {
  // Each method must sit in its slot of the published interface, right after the IInspectable
  // methods; only the order and signatures matter to the call, not the names.
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};
// Windows.UI.Notifications.IToastNotificationManagerStatics
struct IToastNotificationManagerStatics : IInspectable {
  // CreateToastNotifier is never called, but it has to be declared so that
  // CreateToastNotifierWithId lands in the second slot after IInspectable's.
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IInspectable** notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING app_id,
                                                              IInspectable** notifier) = 0;
};
// Windows.UI.Notifications.IToastNotifier
struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IInspectable* toast) = 0;
};
// Windows.UI.Notifications.IToastNotificationFactory
struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable* xml_document,
                                                            IInspectable** toast) = 0;
};

constexpr IID IID_XML_DOCUMENT = {
    0xF7F3A506, 0x1E87, 0x42D6, {0xBC, 0xFB, 0xB8, 0xC8, 0x09, 0xFA, 0x54, 0x94}};
constexpr IID IID_XML_DOCUMENT_IO = {
    0x6CD0E74E, 0xEE65, 0x4489, {0x9E, 0xBF, 0xCA, 0x43, 0xE8, 0x7B, 0xA6, 0x37}};
constexpr IID IID_TOAST_MANAGER_STATICS = {
    0x50AC103F, 0xD235, 0x4598, {0xBB, 0xEF, 0x98, 0xFE, 0x4D, 0x1A, 0x3A, 0xD4}};
constexpr IID IID_TOAST_NOTIFIER = {
    0x75927B93, 0x03F3, 0x41EC, {0x91, 0xD3, 0x6E, 0x5B, 0xAC, 0x1B, 0x38, 0xE7}};
constexpr IID IID_TOAST_FACTORY = {
    0x04124B20, 0x82C6, 0x4229, {0xB1, 0x09, 0xFD, 0x9E, 0xD4, 0x66, 0x2B, 0x53}};

// A Windows Runtime string, released when it goes out of scope.
class HString {
 public:
  explicit HString(std::wstring_view text) {
    // WindowsCreateString takes a length, so the view needs no terminating zero; a failed creation
    // leaves a null handle, which the destructor and get() then see.
    if (FAILED(::WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &m_h))) {
      m_h = nullptr;
    }
  }
  ~HString() { ::WindowsDeleteString(m_h); }
  // Copying is forbidden so that the same string is never deleted twice.
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  HSTRING get() const { return m_h; }

 private:
  HSTRING m_h = nullptr;
};

// Where a call that hands out an interface by IID stores it.
template <class T>
void** out(ComPtr<T>& p) {
  // ReleaseAndGetAddressOf drops any interface already held before the call writes the new one
  // there, and the cast fits the void** that QueryInterface and RoGetActivationFactory take.
  return reinterpret_cast<void**>(p.ReleaseAndGetAddressOf());
}

// Shows one toast; any failing step ends it.
HRESULT show_toast(const std::string& xml) {
  // Each step runs only when every step before it succeeded, so no null interface is ever called,
  // and the first failing HRESULT is what the function returns.
  ComPtr<IInspectable> document;
  // The temporary HString lives until the end of the full expression, so the class name stays
  // valid for the whole call.
  HRESULT hr = ::RoActivateInstance(HString(L"Windows.Data.Xml.Dom.XmlDocument").get(),
                                    document.ReleaseAndGetAddressOf());
  ComPtr<IXmlDocumentIO> io;
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_XML_DOCUMENT_IO, out(io));
  if (SUCCEEDED(hr)) hr = io->LoadXml(HString(win32::wide_from_utf8(xml)).get());
  ComPtr<IInspectable> xml_document;
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_XML_DOCUMENT, out(xml_document));

  ComPtr<IToastNotificationManagerStatics> manager;
  if (SUCCEEDED(hr)) {
    hr = ::RoGetActivationFactory(
        HString(L"Windows.UI.Notifications.ToastNotificationManager").get(),
        IID_TOAST_MANAGER_STATICS, out(manager));
  }
  ComPtr<IInspectable> notifier_object;
  if (SUCCEEDED(hr)) {
    // This is the identity that set_app_identity gives the process, so the toast is shown under
    // the program's own application identity.
    hr = manager->CreateToastNotifierWithId(HString(win32::wide_from_utf8(APP_USER_MODEL_ID)).get(),
                                            notifier_object.ReleaseAndGetAddressOf());
  }
  ComPtr<IToastNotifier> notifier;
  if (SUCCEEDED(hr)) hr = notifier_object->QueryInterface(IID_TOAST_NOTIFIER, out(notifier));

  ComPtr<IToastNotificationFactory> factory;
  if (SUCCEEDED(hr)) {
    hr = ::RoGetActivationFactory(HString(L"Windows.UI.Notifications.ToastNotification").get(),
                                  IID_TOAST_FACTORY, out(factory));
  }
  ComPtr<IInspectable> toast;
  if (SUCCEEDED(hr)) {
    // The toast is built from the document that already holds the loaded XML.
    hr = factory->CreateToastNotification(xml_document.Get(), toast.ReleaseAndGetAddressOf());
  }
  if (SUCCEEDED(hr)) hr = notifier->Show(toast.Get());
  return hr;
}

class ToastNotifier final : public Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override {
    // The Windows Runtime calls in show_toast need COM on this thread, so the scope is kept for
    // the whole call, on whatever thread calls notify.
    win32::ComScope com(COINIT_MULTITHREADED);
    (void)show_toast(toast_xml(title, body));  // a toast that cannot be shown is dropped
  }
};

}  // namespace

// ToastNotifier holds no state, so every notifier returned works the same way.
std::shared_ptr<Notifier> system_notifier() { return std::make_shared<ToastNotifier>(); }

}  // namespace platform
