Function GetTrait(P)
Dim WMI,Obj
Select Case P
Case "BIOS"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_BIOS")
For Each Obj in WMI
GetTrait="BIOS.版本号:"&Obj.Name&chr(13)&chr(10)&"BIOS.制造商:"&Obj.Manufacturer&chr(13)&chr(10)&"BIOS.安装日期:"&Obj.InstallDate&chr(13)&chr(10)&"BIOS.标题:"&Obj.Caption&chr(13)&chr(10)&"BIOS.序列号:"&Obj.SerialNumber&chr(13)&chr(10)&"BIOS.SMBIOS的BIOS版本:"&Obj.SMBIOSBIOSVersion&chr(13)&chr(10)&"BIOS.基本的BIOS:"&Obj.PrimaryBIOS
Exit For
Next
Case "硬盘"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_DiskDrive")
For Each Obj in WMI
GetTrait="硬盘.型号:"&Obj.Model&chr(13)&chr(10)&"硬盘.介质类型:"&Obj.MediaType&chr(13)&chr(10)&"硬盘.制造商:"&Obj.Manufacturer&chr(13)&chr(10)&"硬盘.描述:"&Obj.Description&chr(13)&chr(10)&"硬盘.磁头柱面数:"&Obj.TotalCylinders&chr(13)&chr(10)&"硬盘.磁头数:"&Obj.TotalHeads&chr(13)&chr(10)&"硬盘.磁道扇区:"&Obj.SectorsPerTrack&chr(13)&chr(10)&"硬盘.大小:"&Round(Obj.Size/1024/1024/1024)&"GB"
Exit For
Next
Case "硬盘序列号"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_PhysicalMedia")
For Each Obj in WMI
GetTrait="硬盘.序列号:"&Obj.SerialNumber
Exit For
Next
Case "CPUID"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_Processor")
For Each Obj in WMI
GetTrait="CPU.序列号:"&Obj.ProcessorId
Exit For
Next
Case "声卡"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_SoundDevice")
For Each Obj in WMI
GetTrait="声卡.型号:"&Obj.Caption&chr(13)&chr(10)&"声卡.描述:"&Obj.Description&chr(13)&chr(10)&"声卡.名称:"&Obj.Name&chr(13)&chr(10)&"声卡.制造商:"&Obj.Manufacturer
Exit For
Next
Case "显卡"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_VideoController")
For Each Obj in WMI
GetTrait="显卡.型号:"&Obj.Caption&chr(13)&chr(10)&"显卡.当前屏幕分辨率:"&Obj.CurrentHorizontalResolution&"×"&Obj.CurrentVerticalResolution&chr(13)&chr(10)&"显卡.视频构架:"&Obj.VideoArchitecture&chr(13)&chr(10)&"显卡.存储器类型:"&Obj.VideoMemoryType&chr(13)&chr(10)&"显卡.显存:"&Round(Obj.AdapterRAM/1024/1024)&"MB"&chr(13)&chr(10)&"显卡.当前位像素:"&Obj.CurrentBitsPerPixel&chr(13)&chr(10)&"显卡.名称:"&Obj.Description&chr(13)&chr(10)&"显卡.最大刷新率:"&Obj.MaxRefreshRate&chr(13)&chr(10)&"显卡.最低刷新率:"&Obj.MinRefreshRate&chr(13)&chr(10)&"显卡.适配器DAC类型:"&Obj.AdapterDACType&chr(13)&chr(10)&"显卡.视频处理器型号:"&Obj.VideoProcessor
Exit For
Next
Case "计算机名"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_ComputerSystem")
For Each Obj in WMI
GetTrait=Obj.Name
Exit For
Next
Case "操作系统"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_OperatingSystem")
For Each Obj in WMI
GetTrait="操作系统.名称及位置:"&Obj.Name&chr(13)&chr(10)&"操作系统.类型:"&Obj.OSType&chr(13)&chr(10)&"操作系统.代码集:"&Obj.CodeSet&chr(13)&chr(10)&"操作系统.安装日期:"&Obj.InstallDate&chr(13)&chr(10)&"操作系统.分页文件大小:"&Obj.SizeStoredInPagingFiles&chr(13)&chr(10)&"操作系统.名称:"&Obj.Caption&chr(13)&chr(10)&"操作系统.内存大小:"&Round(Obj.TotalVisibleMemorySize/1024)&"MB"
Exit For
Next
Case "主板"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_baseboard")
For Each Obj in WMI
GetTrait="主板.型号:"&Obj.product
Exit For
Next
Case "内存"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_LogicalMemoryConfiguration")
For Each Obj in WMI
GetTrait="内存.大小:"&Round(Obj.TotalPhysicalMemory/1024)&"MB"
Exit For
Next
Case "光驱"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_CDROMDrive")
For Each Obj in WMI
GetTrait="光驱.盘符:"&Obj.Drive&chr(13)&chr(10)&"光驱.类型:"&Obj.Manufacturer&chr(13)&chr(10)&"光驱.描述:"&Obj.Description&chr(13)&chr(10)&"光驱.厂家及型号:"&Obj.Caption
Exit For
Next
Case "高速缓存"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_CacheMemory")
For Each Obj in WMI
GetTrait="高速缓存.级别:"&Obj.Level&chr(13)&chr(10)&"高速缓存.写入策略:"&Obj.WritePolicy&chr(13)&chr(10)&"高速缓存.正确的错误:"&Obj.ErrorCorrectType&chr(13)&chr(10)&"高速缓存.缓存类型:"&Obj.CacheType&chr(13)&chr(10)&"高速缓存.结合力:"&Obj.Associativity&chr(13)&chr(10)&"高速缓存.更换政策:"&Obj.ReplacementPolicy
Exit For
Next
Case "系统插槽"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_SystemSlot")
For Each Obj in WMI
GetTrait="系统插槽.名称:"&Obj.SlotDesignation&chr(13)&chr(10)&"系统插槽.最大数据宽度:"&Obj.MaxDataWidth
Exit For
Next
Case "MAC"
Set WMI=GetObject("winmgmts:{impersonationLevel=impersonate}").InstancesOf("Win32_NetworkAdapterConfiguration")
For Each Obj in WMI
If Obj.IPEnabled=True Then
GetTrait=Obj.MacAddress
Exit For
End If
Next
End Select
End Function